// The media search's filters from crafted bytes, as the settings give their
// operands back: an attribute set, or a settings group (the form each
// filter remembers its operands in), loaded into one filter of each kind (name,
// size, bit size, channels, sample rate, date), the search begun (the name
// filter's words become patterns, the date its reference day), names and
// objects tested as a search tests them, the search ended and the operands
// stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bits 2 to 4
// the filter's kind, bit 5 the settings group), then the set's bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "objects/cmobject.h"
#include "pool/search/pmediafilters.h"
#include "storage/fattributes.h"
#include "values/uvaluecontainer.h"

#include <string>

namespace mediafilters_fuzz {

constexpr const char8* kFilterRoot = "Filter";

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const int32 kind = ((in.mode >> 2) & 7) % 6;
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kFilterRoot, *stored);
	auto filter = IPtr<PAudioAttributeFilter>::adopt (PAudioAttributeFilter::create (kind));
	if (in.mode & 32)
	{
		auto group = IPtr<FDefaults>::adopt (new FDefaults (filter->getDefaultsName ()));
		group->loadAttributes (*stored);
		filter->getValues ().loadFromDefaults (*group);
	}
	else
		filter->loadAttributes (*stored);

	filter->setSearching (true);
	static const std::u16string longName (300, u'a');
	for (const char16* name : {u"Take 1.wav", u"", u"Kick*?.aif", longName.c_str ()})
		filter->matchesName (name);
	auto other = IPtr<CmObject>::adopt (new CmObject);
	filter->matches (other.get ());
	filter->setSearching (false);

	auto copy = IPtr<PAudioAttributeFilter>::adopt (FCast<PAudioAttributeFilter> (filter->clone ()));
	if (copy)
	{
		copy->setSearching (true);
		copy->matchesName (u"Take 1.wav");
		copy->setSearching (false);
	}
	FAttributes again;
	filter->storeAttributes (again);
	vdfuzz::exerciseSet (again);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (int32 kind = 0; kind < 6; kind++)
	{
		auto filter = IPtr<PAudioAttributeFilter>::adopt (PAudioAttributeFilter::create (kind));
		if (kind == PAudioAttributeFilter::kName)
			filter->getValues ().setTextByName ("name", u"Take *.wav  Kick\tsnare?");
		FAttributes attributes;
		filter->storeAttributes (attributes);
		FDefaults group (filter->getDefaultsName ());
		filter->getValues ().storeToDefaults (group);
		FAttributes groupForm;
		group.storeAttributes (groupForm);
		for (uint8_t form : {0, 1, 2})
		{
			seeds.push_back (vdfuzz::modeSetSeed (uint8_t (form | (kind << 2)), kFilterRoot, attributes));
			seeds.push_back (vdfuzz::modeSetSeed (uint8_t (form | (kind << 2) | 32), kFilterRoot, groupForm));
		}
	}
}

} // namespace mediafilters_fuzz

VD_FUZZ_TARGET (mediafilters, mediafilters_fuzz::fuzzOne, mediafilters_fuzz::writeSeeds)
