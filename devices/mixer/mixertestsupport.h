// Test helpers of the mixer: a channel class with the usual rows, a fader
// value with a gain curve and a selection list over a mixer's channels. The class record is defined in
// pmixerchannel_test.cpp.
#pragma once

#include "devices/mixer/pmixerdevice.h"
#include "values/ufloatvalue.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace mixertest {

class TestChannel : public PMixerChannel
{
public:
	DECLARE_CMCLASS (TestChannel, PMixerChannel)

	explicit TestChannel (const char8* name = nullptr, int32 order = 0, bool withTable = true)
	: PMixerChannel (name, nullptr, nullptr, order), withTable (withTable)
	{
	}
	TestChannel (const TestChannel& other) : PMixerChannel (other.getName ()), withTable (other.withTable) {}

	const PParameterTable* getParameterTable () const override;
	FUnknown* getSlotFolder (const char8* name) override { return nullptr; }

	UIntValue volume {0, 100};
	bool withTable;
};

/** A continuous value whose linking scale is 100 times the square of its
 * position (0 at the bottom, 100 at the top), as a fader's gain curve. */
class CurvedFader : public UFloatValue, public IValueTransformer
{
public:
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IValueTransformer::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IValueTransformer*> (this);
			return kResultOk;
		}
		return UFloatValue::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return UFloatValue::addRef (); }
	uint32 release () override { return UFloatValue::release (); }
	float valueToNormalized (float value) override { return std::sqrt (std::max (value, 0.f) / 100.f); }
	float normalizedToValue (float position) override { return position * position * 100.f; }
};

/** The mixer's channels in folder order. */
struct MixerList : IMixerSelectionList
{
	PMixerDevice* mixer;
	explicit MixerList (PMixerDevice* mixer) : mixer (mixer) {}
	PMixerChannel* getChannelAt (int32 index) override { return mixer->getChannel (index); }
};

/** "+" for a selected channel, "-" for one that is not, in folder order. */
inline std::string selection (PMixerDevice& mixer)
{
	std::string out;
	for (int32 i = 0; i < mixer.countChannels (); i++)
		out += mixer.getChannel (i)->getParameterIntValue (PMixerChannel::kSelectedTag) > 0 ? "+" : "-";
	return out;
}

} // namespace mixertest
