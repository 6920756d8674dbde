/*
 * Keeps the process-wide list of link groups and the operations on it, along with a controller
 * that edits a group's categories. Membership is recorded on both sides, in the group's vector and
 * in the channel, and the add and remove functions update the two together. Creating, joining and
 * removing share a helper that takes a channel out of its former group and dissolves that group
 * when fewer than two members stay. To decide whether a parameter is linked, its node and tag are
 * mapped to a category name, which is then looked up in the group.
 */
#include "devices/mixer/pmixergroup.h"

#include "devices/mixer/pmixerchannel.h"
#include "devices/mixer/pmixervaluesynchronizer.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "values/uvaluecontainer.h"
#include "values/uvalue.h"

#include <algorithm>
#include <climits>
#include <cstring>

MetaClass PMixerGroupController::metaClass (
    "PMixerGroupController", [] () -> FUnknown* { return static_cast<FObject*> (new PMixerGroupController); },
    nullptr, &FController::metaClass, 0);

namespace {

// A category's tag is its position plus one, so "volume" is 1 and "inserts" is 8. Reordering the
// table changes what a tag means, and a name missing here is dropped when a stored set is loaded.
constexpr const char8* kCategories[kLinkCategoryCount] = {"volume",  "eq",         "sends",  "pan",
                                                          "mute",    "routing",    "automation", "inserts"};
constexpr const char8* kDefaults[] = {"volume", "routing", "sends"};
// Not in the table above, so it has no tag and isn't kept on loading; includesLinkCategory accepts
// it for any group.
constexpr const char8* kAlways = "always";
// The engine channels' monitor and record-enable switches.
constexpr int32 kChannelMonitorTag = 4001;
constexpr int32 kChannelRecordEnableTag = 4002;
constexpr const char8* kDefaultsGroup = "Channel-Link";
constexpr const char8* kDefaultsKey = "includeData";

/** The list holds one reference on each group. */
std::vector<PMixerGroup*>& groupList ()
{
	static std::vector<PMixerGroup*> list;
	return list;
}

bool isKnownCategory (const char8* name)
{
	for (const char8* known : kCategories)
		if (std::strcmp (known, name) == 0)
			return true;
	return false;
}

bool groupSameText (const String& a, const char8* b)
{
	return std::strcmp (a.text8 (), b) == 0;
}

// With three members, two stay linked; with two, the remaining one is set free as well. The old
// group may be destroyed by this call, so a pointer to it must not be used afterwards.
void leaveOldGroup (PMixerChannel* channel)
{
	PMixerGroup* old = channel->getChannelLinkGroup ();
	if (!old)
		return;
	removeLinkGroupMember (old, channel);
	if (old->getChannels ().size () < 2)
		dissolveLinkGroup (old);
}

} // namespace

//------------------------------------------------------------------------
// PMixerGroup
//------------------------------------------------------------------------
PMixerGroup::PMixerGroup (const char8* theId)
{
	if (theId)
	{
		id.assign (theId);
		setDefaultLinkCategories (this);
	}
}

// The channels listed in the copy still record the group they had before, and the copy isn't
// entered in the list.
PMixerGroup::PMixerGroup (const PMixerGroup& other)
: CmObject (other), id (other.id), channels (other.channels), includes (other.includes)
{
}

PMixerGroup::~PMixerGroup ()
{
	// Without this the members would keep a pointer to a destroyed group.
	clearLinkGroup (this);
}

bool PMixerGroup::storeAttributes (FAttributes& attributes)
{
	attributes.setText8 ("id", id.text8 ());
	storeLinkCategories (this, attributes);
	return true;
}

bool PMixerGroup::loadAttributes (FAttributes& attributes)
{
	String text;
	if (attributes.getString ("id", text))
	{
		// A length of 256 passes; 257 refuses the group before its categories are read. A set
		// without an id still loads and leaves the id as it was.
		if (text.length () > kMaxLinkGroupIdLength)
			return false;
		id.assign (text);
	}
	loadLinkCategories (this, attributes);
	return true;
}

const char8* getLinkCategoryName (int32 tag)
{
	return tag >= 1 && tag <= kLinkCategoryCount ? kCategories[tag - 1] : nullptr;
}

//------------------------------------------------------------------------
// The list
//------------------------------------------------------------------------
int32 countLinkGroups ()
{
	return static_cast<int32> (groupList ().size ());
}

PMixerGroup* getLinkGroup (int32 index)
{
	auto& list = groupList ();
	return index >= 0 && index < static_cast<int32> (list.size ()) ? list[index] : nullptr;
}

PMixerGroup* createLinkGroup (const std::vector<PMixerChannel*>& channels, const char8* id, bool force)
{
	if (channels.empty () || (channels.size () < 2 && !force))
		return nullptr;
	// Leaving comes before the id is made unique, so an id given up here is free again. When both
	// members of "Group" are linked anew, the first one's leaving dissolves it, the second has
	// nothing left to leave, and the new group can be "Group" too.
	for (PMixerChannel* channel : channels)
		leaveOldGroup (channel);
	String text (id && *id ? id : "Group");
	makeUniqueLinkGroupId (text);
	auto* group = new PMixerGroup (text.text8 ());
	for (PMixerChannel* channel : channels)
		addLinkGroupMember (group, channel);
	groupList ().push_back (group); // the creator's reference goes to the list
	// The result isn't needed; the call makes sure the synchronizer exists once there is a group.
	// loadLinkGroups does the same.
	PMixerValueSynchronizer::instance ();
	return group;
}

PMixerGroup* createLinkGroupWithSetup (const std::vector<PMixerChannel*>& channels)
{
	PMixerGroup* group = createLinkGroup (channels, nullptr, false);
	if (!group)
		return nullptr;
	// Must come before the dialog, because the controller reads its initial switch states from the
	// group when it is constructed.
	loadDefaultLinkCategories (group);
	if (runLinkSetupDialog (group))
		return group;
	dissolveLinkGroup (group);
	return nullptr;
}

bool dissolveLinkGroup (PMixerGroup* group)
{
	if (!group)
		return true;
	auto keep = IPtr<PMixerGroup>::share (group); // alive until the end of the operation
	clearLinkGroup (group);
	auto& list = groupList ();
	// A group that isn't in the list only loses its members; releasing it here as well would drop
	// a reference the list never had.
	auto found = std::find (list.begin (), list.end (), group);
	if (found != list.end ())
	{
		list.erase (found);
		group->release ();
	}
	return true;
}

bool dissolveAllLinkGroups ()
{
	// Each pass erases the front entry, so the list is read afresh instead of being iterated while
	// it shrinks.
	while (!groupList ().empty ())
		dissolveLinkGroup (groupList ().front ());
	return true;
}

// Unlinks all members of the channel's group, not just this channel; removeChannelFromLinkGroup
// takes out a single one.
bool leaveLinkGroupOfChannel (PMixerChannel* channel)
{
	PMixerGroup* group = channel ? channel->getChannelLinkGroup () : nullptr;
	if (!group)
		return false;
	dissolveLinkGroup (group);
	return true;
}

bool removeChannelFromLinkGroup (PMixerChannel* channel)
{
	if (!channel || !channel->getChannelLinkGroup ())
		return false;
	leaveOldGroup (channel);
	return true;
}

bool removeLinkGroupMember (PMixerGroup* group, PMixerChannel* channel)
{
	auto& members = group->channels;
	auto found = std::find (members.begin (), members.end (), channel);
	if (found != members.end ())
	{
		members.erase (found);
		// A copied group can list a channel that records another group; that record is left alone.
		if (channel->getChannelLinkGroup () == group)
			channel->setChannelLinkGroup (nullptr);
	}
	return true;
}

// Doesn't check for a repeated entry or a former group. The caller has to see to both first, as
// joinLinkGroupById does.
bool addLinkGroupMember (PMixerGroup* group, PMixerChannel* channel)
{
	group->channels.push_back (channel);
	channel->setChannelLinkGroup (group);
	return true;
}

bool clearLinkGroup (PMixerGroup* group)
{
	while (!group->channels.empty ())
		removeLinkGroupMember (group, group->channels.back ());
	return true;
}

bool joinLinkGroupById (PMixerChannel* channel)
{
	// An empty id means that the channel belongs to no group.
	if (channel->getLinkGroupId ().isEmpty ())
	{
		leaveOldGroup (channel);
		return true;
	}
	// A copy is needed: leaving a group empties the channel's id, and createLinkGroup makes the
	// channel leave before it reads the id it was given.
	const String id (channel->getLinkGroupId ());
	if (PMixerGroup* group = findLinkGroup (id.text8 ()))
	{
		const auto& members = group->getChannels ();
		if (std::find (members.begin (), members.end (), channel) == members.end ())
		{
			leaveOldGroup (channel);
			addLinkGroupMember (group, channel);
		}
	}
	else
		createLinkGroup ({channel}, id.text8 (), true);
	return true;
}

PMixerGroup* findLinkGroup (const char8* id)
{
	if (!id)
		return nullptr;
	for (PMixerGroup* group : groupList ())
		if (groupSameText (group->getId (), id))
			return group;
	return nullptr;
}

bool makeUniqueLinkGroupId (String& text)
{
	// The base stays fixed while the counter grows, so the tries are "Group", "Group 1", "Group 2"
	// and not "Group 1 2".
	const String base (text);
	int32 counter = 1;
	while (findLinkGroup (text.text8 ()))
		text.format ("%s %d", base.text8 (), counter++);
	return true;
}

int32 getLinkGroupNumber (PMixerGroup* group)
{
	const char8* s = group->getId ().text8 ();
	while (*s && (*s < '0' || *s > '9'))
		s++;
	int64 number = 0;
	// A stored id may hold any digits: the number stops growing at the top.
	for (; *s >= '0' && *s <= '9'; s++)
		number = std::min<int64> (number * 10 + (*s - '0'), INT32_MAX - 1);
	// The cap of INT32_MAX - 1 leaves room for this addition. "Group 12" gives 13 and "Group"
	// gives 1.
	return static_cast<int32> (number) + 1;
}

bool getLinkGroupDisplayName (PMixerGroup* group, String& text)
{
	String format (getTranslatedLiteral ("Linked Group %d"));
	text.format (format.text8 (), getLinkGroupNumber (group));
	return true;
}

//------------------------------------------------------------------------
// Categories
//------------------------------------------------------------------------
void setDefaultLinkCategories (PMixerGroup* group)
{
	group->includes.clear ();
	for (const char8* name : kDefaults)
		group->includes.emplace_back (name);
}

bool loadLinkCategories (PMixerGroup* group, FAttributes& attributes)
{
	group->includes.clear ();
	String name;
	// Only the known categories, each once: the list stays bounded whatever
	// a stored set holds.
	while (attributes.nextString ("includes", name))
		if (isKnownCategory (name.text8 ()) && !includesLinkCategory (group, name.text8 ()))
			group->includes.push_back (name);
	// An empty result is treated as no choice at all, so a group stored without categories comes
	// back with the defaults.
	if (group->includes.empty ())
		setDefaultLinkCategories (group);
	return true;
}

bool storeLinkCategories (PMixerGroup* group, FAttributes& attributes)
{
	for (const String& name : group->getIncludes ())
		attributes.addString8 ("includes", name.text8 ());
	return true;
}

// Entries already in the wanted state stay where they are and new ones go to the end, so no name
// is listed twice. The name isn't checked against the known categories.
bool setLinkCategory (PMixerGroup* group, const char8* name, bool on)
{
	if (!name)
		return true;
	auto& list = group->includes;
	auto found = std::find_if (list.begin (), list.end (), [&] (const String& s) { return groupSameText (s, name); });
	if (on && found == list.end ())
		list.emplace_back (name);
	else if (!on && found != list.end ())
		list.erase (found);
	return true;
}

bool includesLinkCategory (PMixerGroup* group, const char8* name)
{
	if (!name)
		return false;
	if (std::strcmp (name, kAlways) == 0)
		return true;
	for (const String& s : group->getIncludes ())
		if (groupSameText (s, name))
			return true;
	return false;
}

const char8* getLinkCategory (PMixerGroup* group, PDeviceNode* node, int32 tag)
{
	if (!node)
		return nullptr;
	const char8* key = node->getParameterControlKey (tag);
	if (!key)
	{
		// Channel switches without a control key are recognised by tag. Solo goes with "mute", so
		// including that category links both.
		if (dynamic_cast<PMixerChannel*> (node))
		{
			if (tag == kChannelMonitorTag || tag == kChannelRecordEnableTag)
				return kAlways;
			if (tag == PDeviceNode::kSoloTag)
				return "mute";
		}
		return nullptr;
	}
	if (std::strcmp (key, "comp") == 0)
		return "eq";
	// One key covers several kinds of parameter, so the tag's own key decides: "subVolume" counts
	// as volume, "inputPhase" is never linked, and the rest counts as eq.
	if (std::strcmp (key, "inputFilter") == 0)
	{
		if (node->parameterKeyEquals (tag, "subVolume"))
			return "volume";
		if (node->parameterKeyEquals (tag, "inputPhase"))
			return nullptr;
		return "eq";
	}
	// Any other key serves as the category name unchanged. Case matters: "Comp" isn't mapped to
	// "eq" and is linked only if the group lists "Comp".
	return key;
}

bool linksParameter (PMixerGroup* group, PDeviceNode* node, int32 tag)
{
	const char8* category = getLinkCategory (group, node, tag);
	return category && includesLinkCategory (group, category);
}

void loadDefaultLinkCategories (PMixerGroup* group)
{
	FDefaults* defaults = FDefaultPool::instance ().findGroup (kDefaultsGroup, 0, false);
	if (auto* stored = defaults ? dynamic_cast<FAttributes*> (defaults->getObject (kDefaultsKey, "FAttributes"))
	                            : nullptr)
	{
		// The stored set stays in the pool and nextString moves a read position in it. Resetting
		// before reading gives the full list, and resetting afterwards leaves it at the start for
		// the next reader. Without a stored set the group keeps its categories.
		stored->resetList ("includes");
		loadLinkCategories (group, *stored);
		stored->resetList ("includes");
	}
}

void storeDefaultLinkCategories (PMixerGroup* group)
{
	auto* stored = new FAttributes;
	storeLinkCategories (group, *stored);
	FDefaultPool::instance ().setObject (kDefaultsGroup, kDefaultsKey, stored, 0);
}

bool runLinkSetupDialog (PMixerGroup* group)
{
	PMixerGroupController::SetupRunner runner = PMixerGroupController::getSetupRunner ();
	if (!runner || !group)
		return false;
	// The controller lives only for the runner's call. Nothing is applied here: the runner has to
	// bring about apply itself, and its answer only reports the confirmation.
	auto controller = IPtr<PMixerGroupController>::adopt (new PMixerGroupController (group));
	return runner (*controller);
}

//------------------------------------------------------------------------
// Stored form
//------------------------------------------------------------------------
bool loadLinkGroups (FAttributes& attributes)
{
	dissolveAllLinkGroups ();
	int32 read = 0;
	while (auto entry = IPtr<FAttributes>::adopt (attributes.nextSubAttributes ("groups")))
	{
		// Counts entries read, refused ones included. The 1025th ends the loop, and the reset
		// keeps the list from being left partway through.
		if (++read > kMaxLinkGroups)
		{
			attributes.resetList ("groups");
			break;
		}
		auto group = IPtr<PMixerGroup>::adopt (new PMixerGroup);
		if (!group->loadAttributes (*entry.get ()))
			continue;
		// The local pointer gives up its reference at the end of the pass, so the list needs one
		// of its own. A refused group is freed by that same pointer.
		group->addRef ();
		groupList ().push_back (group.get ());
	}
	if (!groupList ().empty ())
		PMixerValueSynchronizer::instance ();
	return true;
}

bool storeLinkGroups (FAttributes& attributes)
{
	for (PMixerGroup* group : groupList ())
		attributes.storeObjectInSubList ("groups", group, true);
	return !groupList ().empty ();
}

//------------------------------------------------------------------------
// PMixerGroupController
//------------------------------------------------------------------------
namespace {
PMixerGroupController::SetupRunner setupRunner = nullptr; // main thread
} // namespace

PMixerGroupController::SetupRunner PMixerGroupController::setSetupRunner (SetupRunner runner)
{
	// Answering the former runner lets a caller install one for a while and then put the old one
	// back.
	SetupRunner before = setupRunner;
	setupRunner = runner;
	return before;
}

PMixerGroupController::SetupRunner PMixerGroupController::getSetupRunner ()
{
	return setupRunner;
}

PMixerGroupController::PMixerGroupController (PMixerGroup* theGroup) : group (theGroup), values (new UValueContainer)
{
	if (group)
		group->addRef ();
	// Without a group the switches are still created, so findValue works, but they aren't set from
	// any categories.
	for (int32 tag = 1; tag <= kLinkCategoryCount; tag++)
	{
		values->addBoolValue (this, tag, getLinkCategoryName (tag));
		if (group)
			values->setIntValue (tag, includesLinkCategory (group, getLinkCategoryName (tag)) ? 1 : 0);
	}
	values->addStringValue (nullptr, 0, "groupname");
	if (group)
	{
		String name;
		getLinkGroupDisplayName (group, name);
		values->setString (0, name.text16 ());
	}
}

// The copy is built afresh from the group: it has its own values and its own reference, and
// switches changed in the other controller but not yet applied aren't carried over.
PMixerGroupController::PMixerGroupController (const PMixerGroupController& other)
: PMixerGroupController (other.group)
{
}

PMixerGroupController::~PMixerGroupController ()
{
	values->release ();
	if (group)
		group->release ();
}

UValue* PMixerGroupController::findValue (const char8* name)
{
	return values->findValue (name);
}

int32 PMixerGroupController::handleMessage (FMessage* message)
{
	if (message->hasId ("modal apply"))
	{
		apply ();
		return 1;
	}
	return CmObject::handleMessage (message);
}

void PMixerGroupController::apply ()
{
	if (!group)
		return;
	// Goes through the tags in order, so newly included categories are appended in that order.
	// From the defaults, choosing only "pan" and "mute" removes "volume" and "sends", appends
	// "pan" and "mute", then removes "routing".
	for (int32 tag = 1; tag <= kLinkCategoryCount; tag++)
		setLinkCategory (group, getLinkCategoryName (tag), values->getIntValue (tag) > 0);
	// Comes after the loop so that the new choice is what gets remembered for the next dialog.
	storeDefaultLinkCategories (group);
}
