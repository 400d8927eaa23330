// Linux entry point of the configuration tool.
#include "config_tool/tool_shell.h"
#include "win_window.h"

int main() { return ConfigToolMain(GetModuleHandleA(nullptr), SW_SHOWNORMAL); }
