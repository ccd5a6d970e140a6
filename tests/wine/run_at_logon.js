// Starts the command line that the machine's Run value NAME holds, as the
// shell does at a user's logon: read from the registry and run as it
// stands, in a hidden window, without waiting for it.
//
//   cscript //nologo run_at_logon.js NAME
var shell = new ActiveXObject("WScript.Shell");
var line = shell.RegRead("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\" + WScript.Arguments(0));
shell.Run(line, 0, false);
WScript.Echo(line);
