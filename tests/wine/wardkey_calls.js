// Creates the Wardkey control by its ProgID, as a patrol page does, and calls
// the methods named on the command line ("Method" or "Method:arg,arg"),
// echoing one result per call. A script error is echoed as "error" with its
// number (hex) and description, and the calls go on.
var control = new ActiveXObject("WARDKEY.WardkeyCtrl.1");
var args = WScript.Arguments;
for (var i = 0; i < args.length; i++) {
    var colon = args(i).indexOf(":");
    var name = colon < 0 ? args(i) : args(i).substring(0, colon);
    var params = colon < 0 ? [] : args(i).substring(colon + 1).split(",");
    for (var j = 0; j < params.length; j++) {
        if (/^-?\d+$/.test(params[j]) && name != "YKTSetTermNo" && name != "YKTSetBarbackID") {
            params[j] = parseInt(params[j], 10);
        }
    }
    var result;
    try {
        switch (params.length) {
            case 0: result = control[name](); break;
            case 1: result = control[name](params[0]); break;
            case 6: result = control[name](params[0], params[1], params[2], params[3], params[4], params[5]); break;
        }
    } catch (e) {
        result = "error " + (e.number >>> 0).toString(16) + " " + e.description;
    }
    WScript.Echo(result);
}
