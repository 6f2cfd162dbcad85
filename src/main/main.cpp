// The program takes no command-line arguments and reads none.
#include "main/setup.hpp"

int main() {
  kv::startHost();
}
