/*
 * Binds a frame type to a control by its position in one of two constant lists. Both directions go
 * through offeredTypes, which picks the list by gFrameRateListChoice; that choice is shared by all
 * values and is normally settled once by the start-up hook through chooseList. Setting by position
 * or by text ends in setFrameType, which notifies only on a real change.
 */
#include "app/project/tframeratevalue.h"

#include "core/onetimeprocedure.h"
#include "transport/time/ttimedomainvalue.h"
#include "ui/app/uapplication.h"

#include <iterator>

DEFINE_UVALUE_CLASS (TFrameRateValue, &UValue::metaClass, 1);

namespace {

constexpr int32 kFrameRateShortTypes[] = {2, 3, 4, 6, 5, 7};
constexpr int32 kFrameRateLongTypes[] = {12, 2, 13, 3, 4, 6, 5, 7, 14, 15};

// -1 until the start-up hook chose, then 0 (short) or 1 (long).
int32 gFrameRateListChoice = -1;

bool frameRateWantsLongList ()
{
	// A settled choice wins over the feature. Until then nothing is stored here, and having no
	// application means the short list.
	if (gFrameRateListChoice >= 0)
		return gFrameRateListChoice == 1;
	UApplication* application = UApplication::getCurrent ();
	return application && !application->isFeatureOff ("HDTV_FRAMERATES");
}

} // namespace

const int32* TFrameRateValue::offeredTypes (int32& count)
{
	const bool hdtv = frameRateWantsLongList ();
	count = hdtv ? int32 (std::size (kFrameRateLongTypes)) : int32 (std::size (kFrameRateShortTypes));
	return hdtv ? kFrameRateLongTypes : kFrameRateShortTypes;
}

void TFrameRateValue::chooseList ()
{
	// Cleared first, because frameRateWantsLongList would otherwise hand back the earlier choice
	// instead of asking the feature again.
	gFrameRateListChoice = -1;
	gFrameRateListChoice = frameRateWantsLongList () ? 1 : 0;
}

void TFrameRateValue::resetList ()
{
	gFrameRateListChoice = -1;
}

int32 TFrameRateValue::indexOfType (int32 type)
{
	int32 count = 0;
	const int32* types = offeredTypes (count);
	for (int32 i = 0; i < count; i++)
		if (types[i] == type)
			return i;
	// Position 2 exists in both lists: type 4 in the short one, type 13 in the long one. The held
	// type itself stays unchanged.
	return 2;
}

TFrameRateValue::TFrameRateValue (int32 frameType) : frameType (frameType) {}

void TFrameRateValue::setFrameType (int32 type)
{
	if (type == frameType)
		return;
	frameType = type;
	notifyChanged ();
}

int32 TFrameRateValue::getValue ()
{
	return indexOfType (frameType);
}

void TFrameRateValue::setValue (int32 index)
{
	int32 count = 0;
	const int32* types = offeredTypes (count);
	index = index < 0 ? 0 : (index >= count ? count - 1 : index);
	setFrameType (types[index]);
}

int32 TFrameRateValue::getMax ()
{
	int32 count = 0;
	offeredTypes (count);
	return count - 1;
}

void TFrameRateValue::formatValue (int32 index, String& text)
{
	int32 count = 0;
	const int32* types = offeredTypes (count);
	// Clamped as in setValue: position 9 in the short list becomes 5, which is type 7.
	index = index < 0 ? 0 : (index >= count ? count - 1 : index);
	text.assign (getTimeDomainName (types[index]));
}

void TFrameRateValue::toString (String& text)
{
	text.assign (getTimeDomainName (frameType));
}

void TFrameRateValue::fromString (const char16* text)
{
	if (!text)
		return;
	int32 count = 0;
	const int32* types = offeredTypes (count);
	for (int32 i = 0; i < count; i++)
		if (String (getTimeDomainName (types[i])) == String (text))
		{
			setFrameType (types[i]);
			return;
		}
}

ONE_TIME_STARTUP (chooseFrameRateListHook, "TFrameRateValue", 50)
{
	TFrameRateValue::chooseList ();
	return true;
}
