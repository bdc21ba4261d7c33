#include "store/config.h"

namespace lc {

ConfigRecord configRecords[kMaxAdapters];

}  // namespace lc
