// The program's compiled-in configuration: no file or command-line option changes it.
#include "core/host_config.hpp"

namespace kv {

const HostConfig& hostConfig() {
  static const HostConfig config{
      .productName = "KESTROVANE",
      .version = "0.1.0",
      .description = "Precision Measurement Tool for Event Industry",
      .authors = "KESTROVANE Team",
      .identifier = "com.kestrovane.app",
      .window = {.label = "main",
                 .page = "index.html",
                 .width = 1200,
                 .height = 800,
                 .minWidth = 800,
                 .minHeight = 600,
                 .title = "KESTROVANE"},
      .securityPolicy =
          "default-src 'self'; img-src 'self' data: blob:; script-src 'self' "
          "'unsafe-eval' blob:; worker-src 'self' blob:; style-src 'self' "
          "'unsafe-inline';",
      .fileSystemScope = "**",
      .openerPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)",
  };
  return config;
}

}  // namespace kv
