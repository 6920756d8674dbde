// Stored mixer link groups from crafted bytes: the sub-list "groups" of an
// attribute set, in its XML or binary form, loaded into the process-wide
// list, then used as the program uses it: channels join by id, parameters
// are asked for their category, and the list is stored again. Loading must
// keep ids and categories bounded and drop unknown categories.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form), then the
// bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "devices/mixer/pmixerchannel.h"
#include "devices/mixer/pmixergroup.h"
#include "storage/fattributes.h"

#include <cstdlib>
#include <cstring>

namespace linkgroups_fuzz {

constexpr const char8* kRoot = "Mixer";

/** A channel without values of its own. */
class GroupFuzzChannel : public PMixerChannel
{
public:
	DECLARE_CMCLASS (GroupFuzzChannel, PMixerChannel)
	explicit GroupFuzzChannel (const char8* name = nullptr) : PMixerChannel (name) {}
	GroupFuzzChannel (const GroupFuzzChannel& other) : PMixerChannel (other.getName ()) {}
	FUnknown* getSlotFolder (const char8*) override { return nullptr; }
};
DEFINE_DEVICE_CLASS (GroupFuzzChannel, &PMixerChannel::metaClass, 0);

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kRoot, *stored);
	loadLinkGroups (*stored);
	if (countLinkGroups () > kMaxLinkGroups)
		std::abort ();
	for (int32 i = 0; i < countLinkGroups (); i++)
	{
		PMixerGroup* group = getLinkGroup (i);
		if (group->getId ().length () > kMaxLinkGroupIdLength ||
		    static_cast<int32> (group->getIncludes ().size ()) > kLinkCategoryCount)
			std::abort ();
		String name;
		getLinkGroupDisplayName (group, name);
	}
	{
		auto a = IPtr<GroupFuzzChannel>::adopt (new GroupFuzzChannel ("A"));
		auto b = IPtr<GroupFuzzChannel>::adopt (new GroupFuzzChannel ("B"));
		if (PMixerGroup* first = getLinkGroup (0))
		{
			a->setLinkGroupId (first->getId ().text8 ());
			b->setLinkGroupId (first->getId ().text8 ());
			joinLinkGroupById (a.get ());
			joinLinkGroupById (b.get ());
			linksParameter (first, a.get (), PDeviceNode::kVolumeTag);
			linksParameter (first, a.get (), PDeviceNode::kSoloTag);
		}
	}
	FAttributes again;
	storeLinkGroups (again);
	vdfuzz::exerciseSet (again);
	dissolveAllLinkGroups ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	FAttributes set;
	{
		auto a = IPtr<GroupFuzzChannel>::adopt (new GroupFuzzChannel ("A"));
		auto b = IPtr<GroupFuzzChannel>::adopt (new GroupFuzzChannel ("B"));
		PMixerGroup* group = createLinkGroup ({a.get (), b.get ()}, nullptr, false);
		setLinkCategory (group, "eq", true);
		createLinkGroup ({a.get ()}, "Drums 7", true);
		storeLinkGroups (set);
		dissolveAllLinkGroups ();
	}
	for (uint8_t mode : {0, 1, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, set));
}

} // namespace linkgroups_fuzz

VD_FUZZ_TARGET (linkgroups, linkgroups_fuzz::fuzzOne, linkgroups_fuzz::writeSeeds)
