// The source of the test programs' precompiled header: it holds nothing of
// its own, the header is made of the list in tests/CMakeLists.txt.
