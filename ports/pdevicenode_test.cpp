/*
 * Checks device nodes from the outside: parameter lookup, text paths, names, setting from numbers,
 * messages, the studio link, locks and cloning. The tests build small trees, mostly through
 * newNode, and compare the answers with the members and nodes they hold themselves. Tables of rows
 * pair an input with its exact answer, refused forms included. Some state is shared beyond one
 * node: the update handler, the registered device names and the current studio link, which the
 * test that sets it puts back.
 */
#include "ports/pdevicenode.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ports/devicerecordstestsupport.h"
#include "ports/devicetestsupport.h"
#include "ports/pstudiolink.h"
#include "ports/presets/ppresetchoicevalue.h"
#include "objects/cmstring.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace devicetest;

namespace {

// Copies the bytes into a std::string before the temporary String ends, so EXPECT_EQ compares
// contents and not pointers.
std::string text8 (const ConstString& text)
{
	return String (text).text8 ();
}

// The caller gets its own reference. A parent is handed a second one through sharePtr and detach,
// so the tree and the test each let go of what they hold.
IPtr<TestNode> newNode (const char8* name, PDeviceNode* parent = nullptr)
{
	auto node = IPtr<TestNode>::adopt (new TestNode (name));
	if (parent)
		parent->addChild (sharePtr (node.get ()).detach ());
	return node;
}

/** A node always made in the same place, as an allocator hands a freed
 * block out again: one at a time. */
struct SameAddressNode : TestNode
{
	using TestNode::TestNode;
	// One static place serves each instance, so two of these nodes must not be alive at the same
	// time. The alignment suits any standard scalar type, and the 64 bytes leave room beyond a
	// TestNode.
	alignas (std::max_align_t) static inline unsigned char place[sizeof (TestNode) + 64];
	static void* operator new (size_t size)
	{
		// The size passed in is that of the class being made, so a derived class with more fields
		// is measured here as well.
		EXPECT_LE (size, sizeof (place));
		return place;
	}
	// Stays empty because the storage is static. The destructor has already run when this is
	// called, so the place can take the next node.
	static void operator delete (void*) {}
};

} // namespace

TEST (DeviceNode, ParametersAnswerByIndexTagAndKeyAndBindOnFirstLookup)
{
	auto node = newNode ("Audio 1");
	// Six rows mean indexes 0 to 5. Both 6 and -1 lie outside and give the tag -1 instead of a
	// neighbouring row.
	EXPECT_EQ (node->countParameters (), 6);
	EXPECT_EQ (node->getParameterTag (3), PDeviceNode::kVolumeTag);
	EXPECT_EQ (node->getParameterTag (6), -1);
	EXPECT_EQ (node->getParameterTag (-1), -1);

	struct Row
	{
		int32 tag;
		const char* title;
		const char* shortTitle;
		const char* key;
		bool automatable;
	} rows[] = {
	    {PDeviceNode::kVolumeTag, "Volume", "Vol", "volume", true},
	    {2000, "mode", "mode", "mode", false}, // no title: the key
	    {2001, "Gain", "Gain", "gain", true},  // no short title: the title
	};
	for (const Row& row : rows)
	{
		String out;
		ASSERT_TRUE (node->getParameterTitle (row.tag, out)) << row.tag;
		EXPECT_EQ (text8 (out), row.title);
		ASSERT_TRUE (node->getParameterShortTitle (row.tag, out));
		EXPECT_EQ (text8 (out), row.shortTitle);
		ASSERT_TRUE (node->getParameterKey (row.tag, out));
		EXPECT_EQ (text8 (out), row.key);
		EXPECT_EQ (node->getParameterFlag (row.tag), row.automatable);
	}
	String out;
	EXPECT_FALSE (node->getParameterTitle (9999, out));
	EXPECT_STREQ (String (node->getParameterTitleText (9999)).text8 (), "");
	int32 tag = 0;
	// The answer is the automatable flag, not success: index 4 lies inside the table of six and
	// still gives false.
	EXPECT_TRUE (node->getParameterTagAndFlag (3, tag));
	EXPECT_FALSE (node->getParameterTagAndFlag (4, tag));

	// Has to stand before the first value lookup, which itself sets the target, tag, flag and
	// capability checked below. The title, key and flag queries above have left the value unbound.
	EXPECT_EQ (node->volume.getTargetObject (), nullptr) << "nothing bound before the first lookup";
	UValue* volume = node->getParameterValue (PDeviceNode::kVolumeTag);
	ASSERT_EQ (volume, &node->volume);
	EXPECT_EQ (volume->getTargetObject (), node.get ());
	EXPECT_EQ (volume->getTag (), PDeviceNode::kVolumeTag);
	EXPECT_TRUE (volume->getFlag2000 ()) << "automatable";
	EXPECT_TRUE (volume->hasCapability (UValueFlags::kCapLinkedChannels));
	EXPECT_EQ (node->findParameterValueByKey ("mode"), &node->mode);
	EXPECT_EQ (node->getValueByPath ("gain"), &node->gain);
	EXPECT_EQ (node->getParameterValue (9999), nullptr);
	EXPECT_EQ (node->findParameterValueByKey ("Mode"), nullptr) << "keys compare exactly";
}

TEST (DeviceNode, BuiltInPathsWorkWithoutATable)
{
	auto node = IPtr<PDeviceNode>::adopt (new PDeviceNode ("Plain"));
	EXPECT_EQ (node->countParameters (), 0);
	// The number in the brackets is the tag, here kWriteEnableTag, so this path and "writeEnable"
	// must end at the same object.
	UValue* write = node->getValueByPath ("[Tag:4013]");
	ASSERT_NE (write, nullptr);
	EXPECT_EQ (write, node->getValueByPath ("writeEnable"));
	EXPECT_EQ (write->getTag (), PDeviceNode::kWriteEnableTag);
	EXPECT_EQ (write->getTargetObject (), node.get ());
	EXPECT_TRUE (write->hasCapability (UValueFlags::kCapLinkedChannels));
	EXPECT_EQ (node->getValueByPath ("[Tag:4014]"), node->getValueByPath ("readEnable"));
	EXPECT_EQ (node->getValueByPath ("deviceName"), node->getDisplayNameValue ());
	// Refused in turn: a sign, no digits, a letter, a number beyond the int32 limit of 2147483647,
	// an unknown name and the empty path.
	for (const char8* path : {"[Tag:-4013]", "[Tag:]", "[Tag:x]", "[Tag:99999999999]", "unknown", ""})
		EXPECT_EQ (node->getValueByPath (path), nullptr) << path;
	UValue* disable = node->getValueByPath ("disableAutomation");
	ASSERT_NE (disable, nullptr);
	// Two callers using the path must share one value, or a change made by one would not be seen
	// by the other.
	EXPECT_EQ (node->getValueByPath ("disableAutomation"), disable) << "made once";
	// Without a bank neither the path nor the feature query below can produce a preset choice.
	EXPECT_EQ (node->getValueByPath ("preset"), nullptr);
	EXPECT_FALSE (node->queryFeature ("HasPresetValue")) << "no bank";
}

TEST (DeviceNode, PresetChoiceIsMadeFromTheBankAndAUserChoiceRecallsThePreset)
{
	UpdateHandler::instance ();
	auto bank = IPtr<TestBank>::adopt (new TestBank ("Bank", {u"A", u"B"}));
	// Index 1 is preset "B". Starting away from 0 shows that the choice takes its number from the
	// bank and not from a default.
	bank->current = 1;
	auto node = newNode ("Synth");
	node->bank = bank.get ();
	// The order matters: the path only finds a choice that exists, while the feature query on the
	// next line makes it. After that the same path answers.
	EXPECT_EQ (node->getValueByPath ("preset"), nullptr) << "not made by the path";
	EXPECT_TRUE (node->queryFeature ("HasPresetValue"));
	auto* choice = static_cast<PPresetChoiceValue*> (node->getValueByPath ("preset"));
	ASSERT_NE (choice, nullptr);
	EXPECT_EQ (choice->getValue (), 1) << "the bank's current preset";
	EXPECT_EQ (choice->getTargetObject (), node.get ());
	// A notifying set counts as the user's choice and recalls preset 0 on the bank. The plain
	// setValue further down moves the choice to 1 but leaves the list of recalls at one entry.
	choice->setValueAndNotify (0);
	EXPECT_EQ (bank->recalled, (std::vector<int32>{0}));
	choice->setValue (1);
	EXPECT_EQ (bank->recalled.size (), 1u) << "only user choices recall";
	node->bank = nullptr;
}

TEST (DeviceNode, NodePathsNumberSiblingsOfTheSameClassAndResolveBack)
{
	auto root = IPtr<PDeviceNode>::adopt (new PDeviceNode ("Root"));
	auto first = newNode ("First", root.get ());
	auto other = IPtr<OtherNode>::adopt (new OtherNode ("Other"));
	root->addChild (sharePtr (other.get ()).detach ());
	auto second = newNode ("Second", root.get ());
	auto inner = newNode ("Inner", second.get ());

	String path;
	// Each step is a class id and the node's number among siblings of that class, counted from 0.
	// Under the root stand First, Other and Second; Other has a different class, so Second is
	// number 1 and not 2. Inner is the first of its class under Second, hence 0.
	ASSERT_TRUE (PDeviceNode::buildNodePath (root.get (), path, inner.get ()));
	EXPECT_EQ (text8 (path), "[11111111222222223333333344444444,1][11111111222222223333333344444444,0]")
	    << "the sibling of another class does not count";
	// The path from a node to itself is empty and still a success, so callers must look at the
	// result and not at the text to notice a failure such as the stray node below.
	ASSERT_TRUE (PDeviceNode::buildNodePath (root.get (), path, root.get ()));
	EXPECT_TRUE (path.isEmpty ());
	auto stray = newNode ("Stray");
	EXPECT_FALSE (PDeviceNode::buildNodePath (root.get (), path, stray.get ()));

	// The field rest is the part left unread after the node steps. A tag in brackets ends the walk
	// and stays in rest, and a class id without a number is accepted only for the start node's own
	// class. Plain text such as "volume" is left as rest after a step, but is refused at the very
	// start.
	struct Row
	{
		const char* path;
		PDeviceNode* node;
		const char* rest;
	} rows[] = {
	    {"[11111111222222223333333344444444,1][11111111222222223333333344444444,0]", inner.get (), ""},
	    {"[11111111222222223333333344444444,0]volume", first.get (), "volume"},
	    {"[AB9705CD467B4D7A946C8860C504F492]", root.get (), ""}, // the node's own class
	    {"[55555555666666667777777788888888,0][Tag:1025]", other.get (), "[Tag:1025]"},
	    {"", root.get (), ""},
	    {"[Tag:1025]", root.get (), "[Tag:1025]"},
	    {"[11111111222222223333333344444444,2]", nullptr, nullptr},     // no third
	    {"[11111111222222223333333344444444]", nullptr, nullptr},       // root lacks the class
	    {"[1111111122222222333333334444444X,0]", nullptr, nullptr},     // not hexadecimal
	    {"[11111111222222223333333344444444,]", nullptr, nullptr},      // no digits
	    {"[11111111222222223333333344444444,00001]", nullptr, nullptr}, // five digits
	    {"[11111111222222223333333344444444,0", nullptr, nullptr},      // no "]"
	    {"[1111]", nullptr, nullptr},
	    {"volume", nullptr, nullptr},
	};
	for (const Row& row : rows)
	{
		// resolveNodePath moves this pointer past the steps it has used, so each row starts with a
		// fresh copy and row.path stays whole for the failure text.
		const char8* rest = row.path;
		PDeviceNode* found = PDeviceNode::resolveNodePath (root.get (), rest);
		EXPECT_EQ (found, row.node) << row.path;
		// For refused paths only the null result is checked; where the pointer then stands is left
		// open.
		if (row.node)
		{
			EXPECT_STREQ (rest, row.rest) << row.path;
		}
	}
	// The node steps are walked first and the rest is asked of the node they reach: number 1 is
	// Second, and tag 1025 is its volume.
	EXPECT_EQ (root->getValueByPath ("[11111111222222223333333344444444,1][Tag:1025]"), &second->volume);
	EXPECT_EQ (root->getValueByPath ("[11111111222222223333333344444444,0]mode"), &first->mode);
	// A step that leads nowhere ends the lookup with null; it does not fall back to a value of the
	// root.
	EXPECT_EQ (root->getValueByPath ("[11111111222222223333333344444444,5]mode"), nullptr);
}

TEST (DeviceNode, NamesDisplayNamesAndParameterDisplayNames)
{
	PDeviceNode::registerDeviceName (u"Old Name", u"New Name");
	PDeviceNode::registerDeviceName (u"Old Name", u"Other") /* an existing key stays */;
	// The tree is Mixer, Channels, Audio 1, Hidden, each under the one before. Channels is a plain
	// PDeviceNode without parameters; the other three have six each, which the counts below rely
	// on.
	auto mixer = newNode ("Mixer");
	auto channels = IPtr<PDeviceNode>::adopt (new PDeviceNode ("Channels"));
	mixer->addChild (sharePtr (channels.get ()).detach ());
	auto channel = newNode ("Audio 1", channels.get ());
	auto hidden = newNode ("Hidden", channel.get ());
	hidden->setNodeFlag (PDeviceNode::kHidden, true);

	EXPECT_EQ (text8 (channel->getDisplayName ()), "Audio 1") << "the identifier, translated";
	// A stored name is looked up among the registered ones, so "Old Name" comes back as "New
	// Name", the first of the two registrations.
	hidden->setDisplayName (u"Old Name");
	EXPECT_EQ (text8 (hidden->getDisplayName ()), "New Name");
	EXPECT_EQ (hidden->getDisplayNameValue ()->getTag (), PDeviceNode::kNameTag);
	EXPECT_EQ (mixer->findChild ("Channels"), channels.get ());
	channel->setDisplayName (u"Vocals");
	// Only the display name has changed; the identifier is still "Audio 1", as the path text
	// further down shows.
	EXPECT_EQ (channels->findChild ("Vocals"), channel.get ()) << "found by display name";

	String name;
	// Mixer is kept, Channels and Hidden are skipped, and Audio 1 appears under its display name
	// "Vocals". The parameter's title follows after the dash.
	ASSERT_TRUE (PDeviceNode::buildParameterDisplayName (hidden.get (), PDeviceNode::kVolumeTag, name));
	EXPECT_EQ (text8 (name), "Mixer:Vocals - Volume") << "hidden nodes and the channel folder add nothing";
	// With the node itself given as the last argument no node name is put in front, and only the
	// title remains.
	ASSERT_TRUE (PDeviceNode::buildParameterDisplayName (channel.get (), PDeviceNode::kVolumeTag, name, channel.get ()));
	EXPECT_EQ (text8 (name), "Volume");
	// Channels has no parameter table, so there is no title for the tag and the call fails.
	EXPECT_FALSE (PDeviceNode::buildParameterDisplayName (channels.get (), PDeviceNode::kVolumeTag, name));
	// This form takes the display names of all nodes below the topmost, hidden ones and the
	// channel folder included. getPathText below walks the same nodes but joins their identifiers
	// with a backslash.
	PDeviceNode::buildNamePath (hidden.get (), name, u"/");
	EXPECT_EQ (text8 (name), "Channels/Vocals/New Name");
	hidden->getPathText (name);
	EXPECT_EQ (text8 (name), "Channels\\Audio 1\\Hidden");

	// Mixer, Audio 1 and Hidden give six each; Channels gives none, so the total is 18.
	EXPECT_EQ (PDeviceNode::countSubtreeParameters (mixer.get ()), 6 * 3);
	PDeviceNode* at = nullptr;
	int32 tag = 0;
	// Flat indexes run through the tree from the top: 0 to 5 are Mixer, 6 to 11 Audio 1 and 12 to
	// 17 Hidden. Index 15 is therefore row 3 of Hidden, its volume, and 18 is the first index past
	// the end.
	ASSERT_TRUE (PDeviceNode::findParameterByFlatIndex (mixer.get (), 6 + 6 + 3, at, tag));
	EXPECT_EQ (at, hidden.get ());
	EXPECT_EQ (tag, PDeviceNode::kVolumeTag);
	EXPECT_FALSE (PDeviceNode::findParameterByFlatIndex (mixer.get (), 18, at, tag));
}

TEST (DeviceNode, SettingFromANumberAnnouncesOnlyAChangedText)
{
	UpdateHandler::instance ();
	struct Watch : CmObject
	{
		int32 changes = 0;
		// The comparison adds 0 or 1, so other messages do not disturb the count.
		void updateFrom (CmObject*, int32 message) override { changes += message == 1; }
	};
	auto watch = adoptPtr (new Watch);
	auto node = newNode ("Audio 1");
	UValue* volume = node->getParameterValue (PDeviceNode::kVolumeTag);
	// With immediate changes the count can be read right after each call, with no flush of the
	// handler in between.
	volume->setImmediateChanges (true);
	volume->addDependent (watch.get ());
	volume->setValue (70);
	// Setting up the 70 may itself have been announced, so the count starts afresh here.
	watch->changes = 0;
	// As a float, 0.7 is slightly less than 0.7, and 100 times it is about 69.9999988 in double
	// arithmetic. Plain truncation would give 69 and announce a change, where the value must stay
	// at 70.
	EXPECT_FALSE (node->setParameterValueNotify (PDeviceNode::kVolumeTag, 0.7f)) << "the same text";
	EXPECT_EQ (watch->changes, 0);
	EXPECT_TRUE (node->setParameterValueNotify (PDeviceNode::kVolumeTag, 0.3f));
	EXPECT_EQ (volume->getValue (), 30) << "0.3 of 100 is 30 despite the float error";
	EXPECT_EQ (watch->changes, 1);
	// The position goes through the value's own range, where 0.25 comes out as 0.5; no rounding to
	// an integer takes place.
	EXPECT_TRUE (node->setParameterValueNotify (2001, 0.25f));
	EXPECT_FLOAT_EQ (node->gain.getFloatValue (), 0.5f) << "a continuous value keeps its fraction";
	// The value is enabled again before editing begins, so each refusal has a single cause: first
	// disabled, then being edited, then an unknown tag.
	volume->setEnabled (false);
	EXPECT_FALSE (node->setParameterValueNotify (PDeviceNode::kVolumeTag, 1.f));
	volume->setEnabled (true);
	volume->setEditing (true);
	EXPECT_FALSE (node->setParameterValueNotify (PDeviceNode::kVolumeTag, 1.f));
	EXPECT_FALSE (node->setParameterValueNotify (9999, 1.f));
	volume->setEditing (false);
	// A number that is none sets nothing (an integer from it would be undefined).
	for (float none : {std::numeric_limits<float>::quiet_NaN (), std::numeric_limits<float>::infinity (),
	                   -std::numeric_limits<float>::infinity ()})
	{
		EXPECT_FALSE (node->setParameterValueNotify (PDeviceNode::kVolumeTag, none));
		EXPECT_FALSE (node->setParameterValueNotify (2001, none));
	}
	// The 30 and the 0.5 have outlived both the refused 1.0 and the three inputs that are no
	// finite numbers.
	EXPECT_EQ (volume->getValue (), 30);
	EXPECT_FLOAT_EQ (node->gain.getFloatValue (), 0.5f);
	// Dependents are kept by address, so the watch is taken off while it and the value both still
	// exist.
	volume->removeDependent (watch.get ());
}

TEST (DeviceNode, NormalizedPositionsGiveTheIntegerTheyStandFor)
{
	UIntValue value (0, 10);
	for (int32 i = 0; i <= 10; i++)
	{
		value.setValue (i);
		// Tenths are not exact in a float: 7 of 10 is stored as about 0.69999999, and 10 times
		// that falls just short of 7. Truncation alone would give 6, so the conversion has to make
		// up for the error.
		EXPECT_EQ (PDeviceNode::normalizedToInteger (&value, value.getNormalized ()), i);
	}
	UIntValue wide (-50, 100000);
	for (int32 i : {-50, -1, 0, 1, 77777, 99999, 100000})
	{
		wide.setValue (i);
		// The range has 100050 steps, and a float just below 1 may be off by about 0.00000003, or
		// some 0.003 of a step. The tolerance has to cover that as well as the far smaller error
		// of a range of ten.
		EXPECT_EQ (PDeviceNode::normalizedToInteger (&wide, (double)wide.getNormalized ()), i) << i;
	}
	EXPECT_EQ (PDeviceNode::normalizedToInteger (&value, 0.349), 3) << "a real fraction still truncates";
}

TEST (DeviceNode, MessagesAnswerNamesKeysClassAndTheWindowFlags)
{
	auto node = newNode ("Audio 1");
	node->setClassNameString ("Audio Track");
	auto text = adoptPtr (new CmString);
	// Sends one message with only the arguments asked for, so that a missing one can be tested.
	// The result is 1 when answered, -1 when the message is known but an argument is missing or
	// foreign, and 0 when the message is not known. Answers land in the shared text, which must be
	// read before the next question.
	auto ask = [&] (const char8* id, UValue* value, bool withString) {
		auto message = adoptPtr (new FMessage (id));
		if (value)
			message->setObject ("Value", value, false);
		if (withString)
			message->setObject ("String", text.get (), false);
		return node->handleMessage (message.get ());
	};
	UValue* volume = node->getParameterValue (PDeviceNode::kVolumeTag);
	EXPECT_EQ (ask ("Get Value Name", volume, true), 1);
	EXPECT_EQ (text8 (*text), "Volume");
	EXPECT_EQ (ask ("Get Value ID", volume, true), 1);
	EXPECT_EQ (text8 (*text), "volume");
	UIntValue foreign;
	EXPECT_EQ (ask ("Get Value ID", &foreign, true), -1) << "not a value of this node";
	EXPECT_EQ (ask ("Get Value Name", volume, false), -1);
	EXPECT_EQ (ask ("Get Class ID", nullptr, true), 1);
	EXPECT_EQ (text8 (*text), "Audio Track");
	EXPECT_EQ (ask ("Get Class ID", nullptr, false), -1);
	EXPECT_EQ (ask ("Something", nullptr, true), 0);

	// Opening the window sets kRecordUndo and "Before Close" takes it back, so a plain open and
	// close leaves no action flags.
	EXPECT_EQ (ask ("MsgWindowized", nullptr, false), 1);
	EXPECT_EQ (getDeviceActionFlags (node.get ()), PDeviceActionFlags::kRecordUndo);
	EXPECT_EQ (ask ("Before Close", nullptr, false), 1);
	EXPECT_EQ (getDeviceActionFlags (node.get ()), 0);
	EXPECT_FALSE (node->hasAttribute ("ActionFlags")) << "0 removes the attribute";
	// The type change is remembered in the node flag kWindowTypeChange. The next "MsgWindowized"
	// uses that flag up and leaves the action flags as they were, here 0.
	EXPECT_EQ (ask ("MsgWindowTypeChange", nullptr, false), 1);
	EXPECT_EQ (ask ("MsgWindowized", nullptr, false), 1);
	EXPECT_EQ (getDeviceActionFlags (node.get ()), 0) << "after a window type change the flag stays";
	EXPECT_EQ (node->getNodeFlags () & PDeviceNode::kWindowTypeChange, 0);
}

// A dependent that hears the node go but does not let go of it (as a
// listener registered on a mixer that was replaced): the handler keeps
// dependents by address, so the next node made at that address must not
// call it. The two nodes share one place in memory here, as the allocator
// hands a freed block out again.
TEST (DeviceNode, ADependentThatDidNotLetGoIsNotToldOfTheNextNodeAtTheAddress)
{
	UpdateHandler::instance ();
	struct Listener : CmObject
	{
		std::vector<int32> heard;
		void updateFrom (CmObject*, int32 message) override { heard.push_back (message); }
	};
	auto listener = adoptPtr (new Listener);
	auto first = IPtr<TestNode>::adopt (new SameAddressNode ("Mixer"));
	first->addDependent (listener.get ());
	// Drops the only reference, so the node is destroyed here. The listener hears of it but does
	// not remove itself, which is the case this test needs.
	first = nullptr;
	EXPECT_EQ (listener->heard, (std::vector<int32>{IDependent::kDestroyed})) << "told once that the node went";
	listener->heard.clear ();
	// The static place gives the same address each time, which the ordinary heap could not
	// promise.
	auto second = IPtr<TestNode>::adopt (new SameAddressNode ("Mixer"));
	second->notifyChanged (IDependent::kChanged);
	EXPECT_TRUE (listener->heard.empty ()) << "the node made later at the address has no dependent";
	// The end of the second node is another chance for a leftover entry to show: it would bring
	// the listener a second kDestroyed.
	second = nullptr;
	EXPECT_TRUE (listener->heard.empty ());
}

TEST (DeviceNode, ClosingANodeWithStepsPurgesThemFromTheStudioHistory)
{
	// The studio's history as the link removes steps from it: one step per
	// device, taken away when the filter takes the step's device.
	struct Studio : PStudioLink
	{
		std::vector<PDeviceNode*> steps;
		std::vector<std::pair<PDeviceNode*, int32>> heard;
		void removeEditSteps (CmObjectFilter& filter) override
		{
			// Takes away each matching step and keeps the others in order, so the list can be
			// compared as a whole afterwards.
			std::erase_if (steps, [&] (PDeviceNode* device) { return filter.matches (device); });
		}
		void notifyDeviceListeners (PDeviceNode* node, int32 change) override { heard.push_back ({node, change}); }
	} studio;
	// The inner block ends both nodes while this studio is still current, since their end is
	// announced to it. The previous link is put back before studio itself goes.
	PStudioLink* previous = PStudioLink::setCurrent (&studio);
	{
		auto node = newNode ("Plug");
		auto other = newNode ("Else");
		// The steps are bare addresses without references, so they do not keep the nodes alive.
		studio.steps = {node.get (), other.get ()};
		markDeviceWindowed (node.get (), true);
		auto close = adoptPtr (new FMessage ("Before Close"));
		node->handleMessage (close.get ());
		EXPECT_EQ (studio.steps.size (), 2u) << "a node without steps in the history asks nothing";
		setDeviceActionFlag (node.get (), PDeviceActionFlags::kHasSteps, true);
		// The first close cleared the action flags, so the node is marked again. The second close
		// then differs from the first only by kHasSteps.
		markDeviceWindowed (node.get (), true);
		node->handleMessage (close.get ());
		EXPECT_EQ (studio.steps, (std::vector<PDeviceNode*>{other.get ()})) << "only the other device's step is left";
		EXPECT_EQ (getDeviceActionFlags (node.get ()), 0);
		studio.heard.clear ();
		// Kept for comparison only; after the next line the address must not be followed.
		PDeviceNode* gone = node.get ();
		node = nullptr;
		// Has to be a fatal check, because front() on an empty vector is undefined.
		ASSERT_FALSE (studio.heard.empty ());
		EXPECT_EQ (studio.heard.front (), (std::pair<PDeviceNode*, int32>{gone, 2}));
	}
	PStudioLink::setCurrent (previous);
}

TEST (DeviceNode, LocksReachTheSubtreeAndCopiesShareWhatTheyShould)
{
	struct Observer : CmObject
	{
		int32 heard = 0;
		void updateFrom (CmObject*, int32 message) override { heard += message == PDeviceNode::kLockChanged; }
	} observer;
	auto node = newNode ("Device");
	auto child = newNode ("Child", node.get ());
	node->setObserver (&observer);
	// Both write enables start at 1, so what is read as off below comes from the lock and not from
	// the values.
	node->getWriteEnableValue ()->setValue (1);
	child->getWriteEnableValue ()->setValue (1);
	node->setLocked (true, 0);
	EXPECT_FALSE (node->isWriteEnabled ());
	EXPECT_FALSE (child->getWriteEnableValue ()->isEnabled ()) << "the subtree follows";
	node->setLocked (false, 0);
	EXPECT_TRUE (child->getWriteEnableValue ()->isEnabled ());
	node->setLocked (true, 1);
	node->setLocked (true, 1);
	// The count covers all four setLocked calls, the two with 0 included, and together they give
	// one kLockChanged. Repeating a lock that already holds tells nobody.
	EXPECT_EQ (observer.heard, 1) << "told once, when the flag changed";
	EXPECT_NE (child->getNodeFlags () & PDeviceNode::kLocked, 0);
	node->setObserver (nullptr);

	auto automation = adoptPtr (new AutomationLog);
	node->setAutomationInterface (automation.get ());
	node->setTouched ();
	node->volume.setValue (42);
	// The lookup binds the volume to the original before it is cloned, so the check below shows
	// that the copy binds its value anew instead of carrying over the old target.
	node->getParameterValue (PDeviceNode::kVolumeTag);
	auto copy = IPtr<TestNode>::adopt (node->clone ());
	EXPECT_EQ (copy->getAutomationInterface (), automation.get ());
	EXPECT_EQ (copy->countChildren (), 1) << "children are cloned";
	// The copy has a child of its own, so changes in one subtree do not reach the other.
	EXPECT_NE (copy->getChild (0), child.get ());
	EXPECT_EQ (copy->volume.getValue (), 42);
	EXPECT_EQ (copy->getParameterValue (PDeviceNode::kVolumeTag)->getTargetObject (), copy.get ())
	    << "a copied value is bound to the copy";
	EXPECT_TRUE (copy->isTouched ());
	EXPECT_EQ (copy->countClassIds (), 3);
	child->setTouched ();
	node->clearTouched ();
	EXPECT_FALSE (node->isTouched ());
	// The log is declared after node and so ends before it. The clone shares the same log, so both
	// nodes have to give it up first.
	node->setAutomationInterface (nullptr);
	copy->setAutomationInterface (nullptr);
}
