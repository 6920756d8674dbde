#include "platform/linux/desktop/common/nativecolor.h"

#include "ui/graphics/ucolor.h"

#include <algorithm>
#include <cmath>

namespace NativeColors {

namespace {

constexpr double kFull = 0xFF00;

} // namespace

double componentOf (uint16 channel)
{
	return std::min<double> (channel, kFull) / kFull;
}

uint16 channelOf (double component)
{
	return (uint16)std::lround (std::clamp (component, 0.0, 1.0) * kFull);
}

NativeColor colorToNative (const UColor& color)
{
	return NativeColor{componentOf (color.red), componentOf (color.green), componentOf (color.blue),
	                   componentOf (color.alpha)};
}

bool colorFromNative (const NativeColor& native, UColor& color)
{
	if (!std::isfinite (native.red) || !std::isfinite (native.green) || !std::isfinite (native.blue) ||
	    !std::isfinite (native.alpha))
		return false;
	color.set (channelOf (native.red), channelOf (native.green), channelOf (native.blue), channelOf (native.alpha));
	return true;
}

} // namespace NativeColors
