// fontconfig and Pango keep their caches and font maps for the life of the process; they are
// not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\nleak:libcairo\n";
}
