// A small shared library the helper tests load by name.
extern "C" int VornTesteSoma(int a, int b) { return a + b; }
