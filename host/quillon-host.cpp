// quillon-host: a small VST 2.x host on the command line. Each sub-command lives in host/lib/commands;
// add a command by adding its entry to this table.
#include <iostream>
#include <vector>

#include "HostCommand.h"
#include "InfoCommand.h"
#include "LiveCommand.h"
#include "PresetCommand.h"
#include "RenderCommand.h"
#include "RouteCommand.h"

int main(int argc, char** argv) {
  const std::vector<quillon::host::HostCommand> commands = {
      quillon::host::InfoCommand(),
      quillon::host::RouteCommand(),
      quillon::host::SavePresetCommand(),
      quillon::host::SaveBankCommand(),
      quillon::host::LoadPresetCommand(),
      quillon::host::LiveCommand(),
      quillon::host::RenderCommand(),
  };
  return quillon::host::RunHostCommand(argc, argv, commands, std::cout, std::cerr);
}
