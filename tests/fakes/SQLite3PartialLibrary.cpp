// A small shared library for the tests of the SQLite binding: it answers one entry point of the
// library and lacks all the others.
extern "C" __attribute__((visibility("default"))) int sqlite3_libversion_number() { return 1000001; }
