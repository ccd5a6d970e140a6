// Creates Tourgate.Tgate by ProgID, as a page script does, and calls the
// methods named on the command line ("Method" or "Method:arg,arg"), echoing
// one result per call. "Method:@PATH" passes the text of the file PATH (as
// read by FileSystemObject, line breaks kept) as the one argument.
//
// With "--escapes" first, \uXXXX in an argument stands for that character
// (\u002C for a comma inside one argument, \u000D\u000A for CR LF), and a
// result's characters outside printable ASCII but tab, CR and LF, and its
// backslashes, are echoed as \uXXXX: the script host's echo into a pipe
// does not carry other characters reliably.
var gate = new ActiveXObject("Tourgate.Tgate");
var args = WScript.Arguments;
var escapes = args.length > 0 && args(0) == "--escapes";

function unescapeText(text) {
    return text.replace(/\\u([0-9A-Fa-f]{4})/g, function (all, hex) {
        return String.fromCharCode(parseInt(hex, 16));
    });
}

function escapeText(text) {
    return String(text).replace(/[^\t\r\n\x20-\x5B\x5D-\x7E]/g, function (c) {
        var hex = c.charCodeAt(0).toString(16).toUpperCase();
        while (hex.length < 4) hex = "0" + hex;
        return "\\u" + hex;
    });
}

for (var i = escapes ? 1 : 0; i < args.length; i++) {
    var colon = args(i).indexOf(":");
    var name = colon < 0 ? args(i) : args(i).substring(0, colon);
    var rest = colon < 0 ? "" : args(i).substring(colon + 1);
    var params = colon < 0 ? [] : rest.split(",");
    var fromFile = rest.charAt(0) == "@";
    if (fromFile) {
        var fso = new ActiveXObject("Scripting.FileSystemObject");
        params = [fso.OpenTextFile(rest.substring(1), 1).ReadAll()];
    }
    for (var j = 0; j < params.length; j++) {
        if (/^-?\d+$/.test(params[j])) {
            params[j] = parseInt(params[j], 10);
        } else if (escapes && !fromFile) {
            params[j] = unescapeText(params[j]);
        }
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
    WScript.Echo(escapes ? escapeText(result) : result);
}
