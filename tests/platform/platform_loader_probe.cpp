// A library for the loader tests to find beside the test program by its
// Windows file name ("ykt_loader_probe.dll"); it only answers to prove it was
// the one loaded.
extern "C" int ykt_loader_probe_answer() { return 4711; }
