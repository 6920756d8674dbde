/*
 * Checks the meter view and its logarithmic bars against a test channel that serves levels by
 * path, a settable meter count and a switch for the logarithmic feature. barsOf reduces a view's
 * bars to one line of text, so a case can state its expected layout as a string. The first test
 * builds views from a table, the second changes the channel under a living view, and the third
 * checks bar lengths and option parsing directly.
 */
#include "editors/tracklist/pvuview.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "devices/mixer/pmixerchannel.h"
#include "engine/signal/volumehelper.h"
#include "ui/app/uitestsupport.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/uvalueproxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

/** A mixer channel with plain level values by path and a "vuCount". */
class VuChannel : public PMixerChannel
{
public:
	DECLARE_CMCLASS (VuChannel, PMixerChannel)

	VuChannel () : PMixerChannel ("Channel", u"Meters")
	{
		vuCount = IPtr<UIntValue>::adopt (new UIntValue (0, 64));
		// "meter2" has no peak partner; it exists so that a third separate bar, if one were built,
		// would show up by name in the text.
		for (const char* path : {"allMeter", "allMeterMax", "meter0", "meterMax0", "meter1", "meterMax1", "meter2"})
			levels[path] = IPtr<UFloatValue>::adopt (new UFloatValue (0.0f, 4.0f));
	}
	// Takes over the name alone: the copy's vuCount is null and its levels are empty.
	VuChannel (const VuChannel& other) : PMixerChannel (other.getName ()) {}

	const PParameterTable* getParameterTable () const override { return nullptr; }
	FUnknown* getSlotFolder (const char8*) override { return nullptr; }
	// An unknown or null path gives null, which a bar takes as having no value.
	UValue* getValueByPath (const char8* path) override
	{
		if (std::string (path ? path : "") == "vuCount")
			return vuCount.get ();
		auto found = levels.find (path ? path : "");
		return found != levels.end () ? found->second.get () : nullptr;
	}
	bool queryFeature (const char8* name) override
	{
		return logarithmic && std::string (name ? name : "") == "useLogaVuMeter";
	}

	IPtr<UIntValue> vuCount;
	std::map<std::string, IPtr<UFloatValue>> levels;
	bool logarithmic = true;
};
DEFINE_DEVICE_CLASS (VuChannel, &PMixerChannel::metaClass, 0);

/** The bars as "value/peak left-right" each. */
std::string barsOf (PVuView& view, VuChannel& channel)
{
	// Delivers pending change messages first; otherwise the text could still describe the bars of
	// the previous count.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	// Names a value by comparing pointers with the channel's levels: "-" is no value, "?" a value
	// the channel does not list.
	auto nameOf = [&channel] (UValue* value) -> std::string {
		if (!value)
			return "-";
		for (const auto& [path, level] : channel.levels)
			if (level.get () == value)
				return path;
		return "?";
	};
	std::string text;
	for (int32 i = 0; i < view.countChildren (); i++)
	{
		auto* bar = FCast<UBarScale> (view.getChildAt (i));
		const URect& r = bar->getFrame ();
		text += (i ? " " : "") + nameOf (bar->getValue ()) + "/" + nameOf (bar->getMarkerValue ()) + " " +
		        std::to_string (r.left) + "-" + std::to_string (r.right);
	}
	return text;
}

} // namespace

TEST (PVuView, BuildsBarsFromTheMeterCount)
{
	uitest::HeadlessScope scope;
	const struct
	{
		const char* name;
		int32 count;
		int32 width;
		const char* options;
		std::string bars;
	} cases[] = {
	    {"three meters: one combined bar, also wide", 3, 60, "", "allMeter/- 0-60"},
	    {"two meters in one pixel: combined", 2, 1, "", "allMeter/- 0-1"},
	    {"two meters in 21 pixels: 10 each, one apart", 2, 21, "", "meter0/meterMax0 0-10 meter1/meterMax1 11-21"},
	    {"no meters: empty", 0, 20, "", ""},
	    {"simple: the combined bar with its peak", 2, 21, "simple", "allMeter/allMeterMax 0-21"},
	    {"one meter, not simple: the first meter", 1, 10, "usebackcolor", "meter0/meterMax0 0-10"},
	};
	for (const auto& c : cases)
	{
		// The count is set before the view exists, so the bars come from the constructor and no
		// change message is needed.
		auto channel = IPtr<VuChannel>::adopt (new VuChannel);
		channel->vuCount->setValue (c.count);
		auto view = IPtr<PVuView>::adopt (new PVuView (URect (0, 0, c.width, 30), PVuView::styleOf (c.options), channel.get ()));
		EXPECT_EQ (barsOf (*view, *channel), c.bars) << c.name;
		// The channel is logarithmic by default, so the bars must be of the derived class. The
		// case without meters has no children and passes through here unchecked.
		for (int32 i = 0; i < view->countChildren (); i++)
			EXPECT_NE (FCast<UVuBarScale> (view->getChildAt (i)), nullptr) << c.name;
	}
}

TEST (PVuView, FollowsTheMeterCountAndTheFeature)
{
	uitest::HeadlessScope scope;
	auto channel = IPtr<VuChannel>::adopt (new VuChannel);
	channel->vuCount->setValue (1);
	auto view = IPtr<PVuView>::adopt (new PVuView (URect (0, 0, 21, 30), 0, channel.get ()));
	EXPECT_EQ (barsOf (*view, *channel), "meter0/meterMax0 0-21");
	// Notifies, unlike the plain setValue above: the view already exists and rebuilds when the
	// message reaches it.
	channel->vuCount->setValueAndNotify (2);
	EXPECT_EQ (barsOf (*view, *channel), "meter0/meterMax0 0-10 meter1/meterMax1 11-21");
	// Going from two to none shows that a rebuild removes the old bars as well as adding new ones.
	channel->vuCount->setValueAndNotify (0);
	EXPECT_EQ (barsOf (*view, *channel), "");

	// Without logarithmic meters the bars are plain bar scales.
	channel->logarithmic = false;
	// Clearing the flag sends no message; the count's step from 0 to 1 causes the rebuild that
	// asks for the feature again.
	channel->vuCount->setValueAndNotify (1);
	EXPECT_EQ (barsOf (*view, *channel), "meter0/meterMax0 0-21");
	ASSERT_EQ (view->countChildren (), 1);
	// The failed cast alone would not tell which class was built, so the next line checks for the
	// base class by name.
	EXPECT_EQ (FCast<UVuBarScale> (view->getChildAt (0)), nullptr);
	EXPECT_TRUE (view->getChildAt (0)->isTypeOf ("UBarScale", true));

	// No node: no bars.
	auto none = IPtr<PVuView>::adopt (new PVuView (URect (0, 0, 21, 30), 0, nullptr));
	// No flush is needed, because the constructor builds directly.
	EXPECT_EQ (none->countChildren (), 0);
	EXPECT_TRUE (none->isTypeOf ("PVuView", true));
}

TEST (UVuBarScale, ShowsLevelsOnTheBarLaw)
{
	uitest::HeadlessScope scope;
	VolumeHelper* helper = VolumeHelper::getInstance ();
	ASSERT_NE (helper, nullptr);
	auto level = IPtr<UFloatValue>::adopt (new UFloatValue (0.0f, 4.0f));
	level->setFloat (0.5f);
	// The proxy must give the same length as the value it wraps.
	auto proxy = IPtr<UValueProxy>::adopt (new UValueProxy (level.get ()));
	auto plain = IPtr<UIntValue>::adopt (new UIntValue (0, 10));
	plain->setValue (7);
	EXPECT_FLOAT_EQ (UVuBarScale::displayValueOf (level.get ()), float (helper->barLevel (0.5)));
	EXPECT_FLOAT_EQ (UVuBarScale::displayValueOf (proxy.get ()), float (helper->barLevel (0.5)));
	// The integer holds 7, so a 0 here shows that it is not converted to a level.
	EXPECT_EQ (UVuBarScale::displayValueOf (plain.get ()), 0.f); // not a float value
	EXPECT_EQ (UVuBarScale::displayValueOf (nullptr), 0.f);
	level->setFloat (4.0f); // beyond the table: the top
	EXPECT_FLOAT_EQ (UVuBarScale::displayValueOf (level.get ()), float (helper->barLevel (4.0)));
	// Comparing with the helper's own result would also pass for a length above 1, so the upper
	// limit is checked separately.
	EXPECT_LE (UVuBarScale::displayValueOf (level.get ()), 1.f);

	// One value serves as both level and peak, so the two lengths must agree. The drawing function
	// may be null here because the bar is never drawn.
	auto bar = IPtr<UVuBarScale>::adopt (new UVuBarScale (URect (0, 0, 5, 30), UBarScale::kVertical, nullptr, level.get (), level.get ()));
	EXPECT_EQ (bar->getNormalizedValue (), bar->getNormalizedMarker ());
	EXPECT_EQ (PVuView::styleOf ("simple usebackcolor"), PVuView::kSimple | PVuView::kUseBackColor);
	// "simple" ends this text but does not start a word, so no style bit is set.
	EXPECT_EQ (PVuView::styleOf ("notsosimple"), 0u);
}
