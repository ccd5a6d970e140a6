// Creates Tourgate.Tgate by ProgID, as a page script does, and calls the
// methods named on the command line ("Method" or "Method:arg,arg"), echoing
// one result per call. "Method:@PATH" passes the text of the file PATH (as
// read by FileSystemObject, line breaks kept) as the one argument.
var gate = new ActiveXObject("Tourgate.Tgate");
var args = WScript.Arguments;
for (var i = 0; i < args.length; i++) {
    var colon = args(i).indexOf(":");
    var name = colon < 0 ? args(i) : args(i).substring(0, colon);
    var rest = colon < 0 ? "" : args(i).substring(colon + 1);
    var params = colon < 0 ? [] : rest.split(",");
    if (rest.charAt(0) == "@") {
        var fso = new ActiveXObject("Scripting.FileSystemObject");
        params = [fso.OpenTextFile(rest.substring(1), 1).ReadAll()];
    }
    for (var j = 0; j < params.length; j++) {
        if (/^-?\d+$/.test(params[j])) params[j] = parseInt(params[j], 10);
    }
    var result;
    switch (params.length) {
        case 0: result = gate[name](); break;
        case 1: result = gate[name](params[0]); break;
        case 2: result = gate[name](params[0], params[1]); break;
        case 3: result = gate[name](params[0], params[1], params[2]); break;
        case 5: result = gate[name](params[0], params[1], params[2], params[3], params[4]); break;
        case 6: result = gate[name](params[0], params[1], params[2], params[3], params[4], params[5]); break;
    }
    WScript.Echo(result);
}
