#include "app/page.h"

namespace carsmash {

void ConnectToPage() {}

}  // namespace carsmash
