// Compiled into every test executable (a static library would drop it: nothing refers to it).

// Leaks inside system libraries that SDL loads (the session bus, X, GL, fontconfig) are not the
// launcher's own. The same list is in lsan_suppressions.txt, which the launcher gets when a test
// runs it as a child process (see BaseEnv).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX\nleak:libGL.so\nleak:libEGL\n"
         "leak:swrast_dri\nleak:libLLVM\nleak:libfontconfig\n";
}
