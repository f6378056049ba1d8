// SDL loads its video and sound back ends with dlopen and unloads them at
// SDL_Quit; what they keep to the end of the process is then reported as
// leaks from unknown modules, which no suppression can name. The window
// tests run without leak checks; our own code's are in host_tests.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
