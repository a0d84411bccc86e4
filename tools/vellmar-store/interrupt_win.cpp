/*
 * Turns the first Ctrl-C or Ctrl-Break of the console into a stop request on one process-wide
 * source, whose token the rest of the program polls or waits on.
 */
#include <windows.h>

#include "interrupt.h"

namespace vellmar::store {

namespace {

std::stop_source g_source;

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  // FALSE hands the event on to the next handler, in the end the system's default one, which ends
  // the process.
  if (g_source.stop_requested()) return FALSE;  // a second Ctrl-C ends the process
  g_source.request_stop();
  return TRUE;
}

}  // namespace

std::stop_token StopOnInterrupt() {
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  return g_source.get_token();
}

}  // namespace vellmar::store
