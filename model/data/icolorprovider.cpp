/*
 * Keeps one borrowed provider pointer; installing another returns the old one, so a caller can
 * restore it.
 */
#include "model/data/icolorprovider.h"

#include <utility>

namespace
{
IColorProvider* installedColorProvider = nullptr;
} // namespace

IColorProvider* getColorProvider ()
{
	return installedColorProvider;
}

IColorProvider* setColorProvider (IColorProvider* provider)
{
	return std::exchange (installedColorProvider, provider);
}
