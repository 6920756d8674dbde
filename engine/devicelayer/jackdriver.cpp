#include "engine/devicelayer/jackdriver.h"

namespace Tirox {

std::unique_ptr<Driver> JackDriver::create ()
{
	return nullptr;
}

} // namespace Tirox
