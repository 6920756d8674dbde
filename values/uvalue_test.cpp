#include "values/uvalue.h"
#include "values/uvalueproxy.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/events/ueventhandlerregistry.h"
#include "values/uintvalue.h"
#include "values/uplugtarget.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace UValueFlags;

namespace
{

// A dependent that logs the messages it hears.
struct Listener : FObject
{
	// Messages in order of arrival, without their sender: a listener registered with two values
	// can't tell them apart.
	std::vector<int32> heard;
	void update (FUnknown*, int32 message) override { heard.push_back (message); }
};

// A target that logs updateFrom and the edit messages.
struct ValueTarget : CmObject
{
	std::vector<std::string> log;
	uint32 flagsSeen = 0;
	// Borrowed; while null, updateFrom logs without sampling the flags.
	UValue* watched = nullptr;
	void updateFrom (CmObject* sender, int32 message) override
	{
		log.push_back ("changed " + std::to_string (message));
		// The flags are read inside the call because endEdit clears the intermediate-end bit again
		// before it returns.
		if (watched)
			flagsSeen = watched->getFlags ();
	}
	// Logs the message's id, so an edit message would stand out in the log from the "changed"
	// entries of updateFrom.
	int32 handleMessage (FMessage* message) override
	{
		log.push_back (message->getId ());
		return 1;
	}
};

// An outside controller, with or without the edit interface.
struct Controller : IPlugController, IPlugEditController
{
	// Decides whether queryInterface hands out the edit interface, and with it whether the value
	// brackets edits with begin and end.
	bool offersEditing;
	std::vector<std::string> log;
	explicit Controller (bool editing) : offersEditing (editing) {}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		// The cast matters: the edit interface is the second base, so its pointer differs from
		// that of the object's first base.
		if (offersEditing && IPlugEditController::iid.equals (_iid))
		{
			*obj = static_cast<IPlugEditController*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	// The count is constant because the tests keep the controller on the stack; a release must not
	// delete it.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	tresult getParameter (const char8*, FUnknown** parameter) override
	{
		*parameter = nullptr;
		return kResultFalse;
	}
	tresult parameterChanged (IValue* value, int32 tag) override
	{
		// Reads the value during the call, so the entry also proves that the new number was stored
		// before the target was told.
		log.push_back ("changed " + std::to_string (value->getIntValue ()) + " tag " + std::to_string (tag));
		return kResultOk;
	}
	tresult beginEdit (IValue*) override
	{
		log.push_back ("begin");
		return kResultOk;
	}
	tresult endEdit (IValue*) override
	{
		log.push_back ("end");
		return kResultOk;
	}
};

// Members are destroyed in reverse order: listener, value and controller go while the headless
// scope, declared first, still stands.
struct ValueTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{1};
	IPtr<UValue> value = adoptPtr (new UValue);
	IPtr<Listener> listener = adoptPtr (new Listener);

	ValueTest () { value->addDependent (listener.get ()); }
	// Runs before any member is destroyed, so both ends of the registration still exist. The cast
	// picks one of the value's several FUnknown bases.
	~ValueTest () override { UpdateHandler::instance ()->removeDependent (static_cast<FObject*> (value.get ()), listener.get ()); }

	// One tick delivers the queued changes; without it a deferred announcement stays unheard.
	void flush () { scope.platform ().runTicks (1); }
};

TEST_F (ValueTest, ChangesAreCoalescedUntilTheNextFlush)
{
	EXPECT_EQ (value->getFlags (), 0x201u);
	value->setValue (1);
	// Each of the three calls really changes the value (0 to 1, to 0, to 1), so one message after
	// the flush shows merging, not skipped calls.
	value->setValue (0);
	value->setValue (1);
	EXPECT_TRUE (listener->heard.empty ());
	flush ();
	EXPECT_EQ (listener->heard, (std::vector<int32>{kValueChanged}));

	value->setValue (1); // unchanged: nothing announced
	flush ();
	EXPECT_EQ (listener->heard.size (), 1u);
}

TEST_F (ValueTest, AValueEveryDependentHidesFromHoldsItsChangesUntilOneShowsIt)
{
	// Two meters watch one level; changes stop being announced only once
	// both said nothing of them shows, and the first shown again (or a new
	// dependent) gets the value as it is now, once.
	IPtr<Listener> other = adoptPtr (new Listener);
	value->addDependent (other.get ());
	auto heard = [&] {
		// Flushes first, then returns the sum for both listeners and clears their logs: 2 stands
		// for one message each, and every call starts from zero.
		flush ();
		const size_t n = listener->heard.size () + other->heard.size ();
		listener->heard.clear ();
		other->heard.clear ();
		return n;
	};
	value->setShownBy (listener.get (), false);
	EXPECT_FALSE (value->isUnseen ()) << "the other still shows it";
	value->setValue (1);
	EXPECT_EQ (heard (), 2u);
	value->setShownBy (other.get (), false);
	EXPECT_TRUE (value->isUnseen ());
	// Three changes, 1 to 0 to 1 to 0, are held as one; the value itself is stored each time,
	// which is why it reads 0 later.
	value->setValue (0);
	value->setValue (1);
	value->setValue (0);
	EXPECT_EQ (heard (), 0u);
	value->setEnabled (false); // an announcement of the state too
	EXPECT_EQ (heard (), 0u);
	value->setShownBy (other.get (), true);
	EXPECT_FALSE (value->isUnseen ());
	EXPECT_EQ (heard (), 2u) << "one change told to both, the value as it is";
	EXPECT_EQ (value->getValue (), 0);
	value->setValue (1);
	EXPECT_EQ (heard (), 2u);

	// Hidden from both again; a third dependent added: told again.
	value->setShownBy (other.get (), false);
	// The first listener has been hidden since the start, so hiding the other one again is enough.
	EXPECT_TRUE (value->isUnseen ());
	value->setValue (0);
	IPtr<Listener> third = adoptPtr (new Listener);
	// The change to 0 came before this registration, yet the third listener hears it: adding a
	// dependent ends the unseen state and releases the held change.
	value->addDependent (third.get ());
	EXPECT_FALSE (value->isUnseen ());
	flush ();
	EXPECT_EQ (third->heard, (std::vector<int32>{kValueChanged}));
	// The third says nothing: the other two hiding is not enough.
	value->setShownBy (listener.get (), false);
	// Two of three dependents hide at most, and a dependent that has said nothing counts as
	// showing the value.
	EXPECT_FALSE (value->isUnseen ());
	// The third gone, the two that hide hold the value unseen.
	UpdateHandler::instance ()->removeDependent (static_cast<FObject*> (value.get ()), third.get ());
	value->setShownBy (other.get (), false);
	EXPECT_TRUE (value->isUnseen ());
	value->setShownBy (listener.get (), true);
	value->setShownBy (other.get (), true);
	// Drains what showing the value again may have queued, before a listener is taken out.
	heard ();
	// The fixture's destructor detaches just its own listener; this local one must leave before
	// its pointer goes, as the value lives on.
	UpdateHandler::instance ()->removeDependent (static_cast<FObject*> (value.get ()), other.get ());
}

TEST_F (ValueTest, ProxiesNobodyShowsTellTheirSourceSo)
{
	// A level shown through a proxy in each of two windows: once neither
	// window shows it, the level itself announces nothing; one proxy shown
	// again brings the change through it, and a proxy that leaves its
	// source stops counting as hidden there.
	auto level = adoptPtr (new UIntValue (0, 100));
	auto bridge = adoptPtr (new UValueProxy (level.get ()));
	auto mixer = adoptPtr (new UValueProxy (level.get ()));
	IPtr<Listener> other = adoptPtr (new Listener);
	// The fixture's listener also watches the fixture's value, but nothing changes that one here,
	// so what it hears comes from the bridge.
	bridge->addDependent (listener.get ());
	mixer->addDependent (other.get ());
	auto heard = [&] {
		flush ();
		const size_t n = listener->heard.size () + other->heard.size ();
		listener->heard.clear ();
		other->heard.clear ();
		return n;
	};
	bridge->setShownBy (listener.get (), false);
	EXPECT_TRUE (bridge->isUnseen ());
	// The bridge is now unseen and tells the level so, but the mixer's proxy is a second dependent
	// that still shows it.
	EXPECT_FALSE (level->isUnseen ());
	level->setValue (5);
	EXPECT_EQ (heard (), 1u) << "the mixer's only";
	mixer->setShownBy (other.get (), false);
	EXPECT_TRUE (level->isUnseen ());
	level->setValue (6);
	level->setValue (7);
	EXPECT_EQ (heard (), 0u);
	bridge->setShownBy (listener.get (), true);
	EXPECT_FALSE (level->isUnseen ());
	flush ();
	EXPECT_FALSE (listener->heard.empty ()) << "the bridge's, the level as it is";
	// The level announces again, yet the mixer's proxy is still hidden by its own listener and
	// holds the change back on its side.
	EXPECT_TRUE (other->heard.empty ());
	heard ();
	EXPECT_EQ (bridge->getValue (), 7);
	bridge->setShownBy (listener.get (), false);
	EXPECT_TRUE (level->isUnseen ());
	// The mixer's proxy goes to another source: the level is still unseen
	// by the bridge alone; the new source is unseen by the mixer's proxy.
	auto otherLevel = adoptPtr (new UIntValue (0, 100));
	// Changing the source has to withdraw the proxy's word from the old level and give it to the
	// new one. Each level then has one dependent, a hidden proxy, so both are unseen.
	mixer->setSource (otherLevel.get ());
	EXPECT_TRUE (otherLevel->isUnseen ());
	EXPECT_TRUE (level->isUnseen ());
	// Without a source the mixer no longer counts at the second level, which leaves the new
	// listener as its one dependent.
	mixer->setSource ((UValue*)nullptr);
	IPtr<Listener> third = adoptPtr (new Listener);
	otherLevel->addDependent (third.get ());
	EXPECT_FALSE (otherLevel->isUnseen ()) << "a new dependent may show it";
	UpdateHandler::instance ()->removeDependent (static_cast<FObject*> (otherLevel.get ()), third.get ());
	bridge->setShownBy (listener.get (), true);
	mixer->setShownBy (other.get (), true);
	// Both listeners outlive the registration: they leave the proxies before the proxies are
	// released at the end of the test.
	UpdateHandler::instance ()->removeDependent (static_cast<FObject*> (bridge.get ()), listener.get ());
	UpdateHandler::instance ()->removeDependent (static_cast<FObject*> (mixer.get ()), other.get ());
	heard ();
}

// Counts the changes the value takes as done (what follows a delivery, or a
// change nobody watches).
struct DoneCounter : UValue
{
	int32 done = 0;
	// Overrides the step that follows a finished change, so a change can be counted even when no
	// dependent exists to hear it.
	void onChangeDone (int32) override { done++; }
};

TEST_F (ValueTest, ANeverWatchedValueSkipsTheHandlerAndAWatchedOneAlwaysAsks)
{
	// Never watched: each change is done at once, nothing queued.
	auto alone = adoptPtr (new DoneCounter);
	EXPECT_FALSE (alone->mayHaveDependents ());
	alone->setValue (1);
	alone->setValue (0);
	// Two changes give a count of 2 without a flush; had they been queued, they would have merged
	// into one.
	EXPECT_EQ (alone->done, 2);
	// A dependent registered with the handler directly (not through the
	// value) is heard too, and still once its first dependent went.
	auto listenerOfAlone = adoptPtr (new Listener);
	UpdateHandler::instance ()->addDependent (static_cast<FObject*> (alone.get ()), listenerOfAlone.get ());
	// The handler itself marks the value as watched, so going round the value's own addDependent
	// doesn't lose later changes.
	EXPECT_TRUE (alone->mayHaveDependents ());
	alone->setValue (1);
	flush ();
	EXPECT_EQ (listenerOfAlone->heard, (std::vector<int32>{kValueChanged}));
	UpdateHandler::instance ()->removeDependent (static_cast<FObject*> (alone.get ()), listenerOfAlone.get ());
	// Registers through the FObject base this time. The watched mark was not cleared by the
	// removal before it.
	static_cast<FObject*> (alone.get ())->addDependent (listenerOfAlone.get ());
	alone->setValue (0);
	flush ();
	// The log was not cleared: one message from each of the two registrations.
	EXPECT_EQ (listenerOfAlone->heard.size (), 2u);
	UpdateHandler::instance ()->removeDependent (static_cast<FObject*> (alone.get ()), listenerOfAlone.get ());
	// A copy starts unwatched.
	auto copy = adoptPtr (new UValue (*alone));
	EXPECT_FALSE (copy->mayHaveDependents ());
}

// A value kept in one place of memory, so the next one lands at its address
// as the allocator would often place it.
struct ValueInPlace : UIntValue
{
	// Releasing the last reference deletes the object. The destructor must run, but the memory is
	// a static array, so nothing may be freed.
	static void operator delete (void*) {}
};

TEST_F (ValueTest, AGoneValueTakesItsDependentsAlong)
{
	// Raw bytes with the size and alignment of the value; being static, they stay valid for both
	// objects built in them.
	alignas (ValueInPlace) static unsigned char storage[sizeof (ValueInPlace)];
	auto stubborn = IPtr<Listener>::adopt (new Listener);
	auto* first = new (storage) ValueInPlace;
	first->addDependent (stubborn.get ()); // never lets go itself
	// Drops the sole reference. The destructor tells the listener at once, which is why the check
	// follows without a flush.
	first->release ();
	ASSERT_EQ (stubborn->heard, (std::vector<int32>{kValueDestroyed}));

	// Same address as the first value: a registration left in the handler under that address would
	// now pass for one of this value.
	auto* second = new (storage) ValueInPlace;
	second->setValueAndNotify (1);
	flush ();
	EXPECT_EQ (stubborn->heard.size (), 1u) << "the dependent of the gone value heard its successor";
	second->release ();
}

TEST_F (ValueTest, ImmediateChangesArriveAtOnce)
{
	value->setImmediateChanges (true);
	value->setValue (1);
	// No flush before the check; with immediate changes the message has arrived by the time
	// setValue returns.
	EXPECT_EQ (listener->heard, (std::vector<int32>{kValueChanged}));
	value->setEditing (true);
	EXPECT_EQ (listener->heard, (std::vector<int32>{kValueChanged, kEditingChanged}));
}

TEST_F (ValueTest, SuppressedAnnouncementsStillReachTheTarget)
{
	auto target = adoptPtr (new ValueTarget);
	// The last argument leaves the target borrowed, so the test keeps the reference and has to
	// clear the target before its pointer goes.
	value->setTarget (target.get (), 3, false);
	value->enableUpdates (false);
	value->setValueAndNotify (1);
	// Rules out a change that was merely queued: even after a tick the listener has heard nothing.
	flush ();
	EXPECT_TRUE (listener->heard.empty ());
	EXPECT_EQ (target->log, (std::vector<std::string>{"changed 1"}));
	value->enableUpdates (true);
	value->setTarget (nullptr, 0, false);
}

// setValue is the model speaking: the target never hears it. The user's
// edit always tells the target, changed or not.
TEST_F (ValueTest, TheTwoNotificationPaths)
{
	auto target = adoptPtr (new ValueTarget);
	value->setTarget (target.get (), 3, false);
	value->setValue (1);
	EXPECT_TRUE (target->log.empty ());
	// The value is already 1, so both calls change nothing; the target still hears two, while the
	// listener's single message comes from the earlier setValue.
	value->setValueAndNotify (1);
	value->setValueAndNotify (1);
	EXPECT_EQ (target->log, (std::vector<std::string>{"changed 1", "changed 1"}));
	flush ();
	EXPECT_EQ (listener->heard, (std::vector<int32>{kValueChanged}));

	// The text sets the value from 1 to 0, yet the target's log stays at two entries.
	value->setText (u"Off", false); // without the target
	EXPECT_EQ (value->getValue (), 0);
	EXPECT_EQ (target->log.size (), 2u);
	value->setText (u"On", true);
	EXPECT_EQ (value->getValue (), 1);
	EXPECT_EQ (target->log.size (), 3u);
	value->setTarget (nullptr, 0, false);
}

TEST_F (ValueTest, EditBracketThroughATargetThatTakesEditMessages)
{
	auto target = adoptPtr (new ValueTarget);
	// Lets the target sample this value's flags each time it is told of a change.
	target->watched = value.get ();
	value->setTarget (target.get (), 3, false);
	value->setFlag2000 (true);
	value->setCapability (kCapNotifyTargetOnEdits, true);
	EXPECT_TRUE (value->hasCapability (kCapNotifyTargetOnEdits));

	value->beginEdit ();
	EXPECT_TRUE (value->isEditing ());
	value->setValueAndNotify (1);
	value->endEdit (false);
	EXPECT_FALSE (value->isEditing ());
	EXPECT_EQ (target->flagsSeen & kIntermediateEnd, kIntermediateEnd); // seen during the end
	EXPECT_EQ (value->getFlags () & kIntermediateEnd, 0u);
	// Editing is already off after the intermediate end, and the target is told all the same, now
	// without the intermediate bit.
	value->endEdit (true);
	EXPECT_EQ (target->flagsSeen & kIntermediateEnd, 0u);
	// One entry each for the begin, the change, the intermediate end and the final end. The begin
	// and the ends arrive as plain changes, not as messages with an id.
	EXPECT_EQ (target->log, (std::vector<std::string>{"changed 1", "changed 1", "changed 1", "changed 1"}));

	// With kTargetTakesEditMessages a plain target gets the messages too.
	target->log.clear ();
	auto flagged = adoptPtr (new UValue);
	flagged->setTarget (target.get (), 4, false);
	// Replaces the borrowed target with none but keeps the tag.
	flagged->setPlugController (nullptr, 4);
	EXPECT_EQ (flagged->getTargetObject (), nullptr);
	EXPECT_EQ (flagged->getTag (), 4);
	value->setTarget (nullptr, 0, false);
}

TEST_F (ValueTest, PlugTargetWithEditInterface)
{
	Controller plug (true);
	value->setPlugController (&plug, 7);
	// Set because the controller answered the query for its edit interface.
	EXPECT_EQ (value->getFlags () & kTargetTakesEditMessages, kTargetTakesEditMessages);
	EXPECT_EQ (value->getFlags () & kOwnsTarget, kOwnsTarget);
	value->setFlag2000 (true); // the plug target handles the bracket itself

	value->beginEdit ();
	value->setValueAndNotify (1);
	value->endEdit (true);
	// One "changed" entry although the bit for telling the target on edits is set: begin and end
	// have calls of their own here.
	EXPECT_EQ (plug.log, (std::vector<std::string>{"begin", "changed 1 tag 7", "end"}));

	// The wrapper answers "IsPlugTarget" and nothing else.
	auto* wrapper = FCast<UPlugTarget> (value->getTargetObject ());
	ASSERT_TRUE (wrapper);
	IMessageReceiver* receiver = nullptr;
	// The query adds a reference to the wrapper, which the release further down gives back.
	ASSERT_EQ (wrapper->queryInterface (IMessageReceiver::iid.toTUID (), reinterpret_cast<void**> (&receiver)), kResultOk);
	auto ask = adoptPtr (new FMessage ("IsPlugTarget"));
	auto other = adoptPtr (new FMessage ("Other"));
	EXPECT_EQ (receiver->receiveMessage (ask.get ()), 1);
	EXPECT_EQ (receiver->receiveMessage (other.get ()), 0);
	EXPECT_EQ (wrapper->handleMessage (other.get ()), 0);
	receiver->release ();

	// Detaches while the controller on the stack still exists; the owned wrapper goes with it.
	value->setPlugController (nullptr, 7);
	EXPECT_EQ (value->getTargetObject (), nullptr);
	EXPECT_EQ (value->getTag (), 7);
}

TEST_F (ValueTest, PlugTargetWithoutEditInterfaceHearsOnlyChanges)
{
	Controller plug (false);
	value->setPlugController (&plug, 2);
	EXPECT_EQ (value->getFlags () & kTargetTakesEditMessages, 0u);
	value->beginEdit ();
	value->setValueAndNotify (1);
	value->endEdit (true);
	// The begin and the end leave no trace: without the edit interface the controller is told of
	// the change alone.
	EXPECT_EQ (plug.log, (std::vector<std::string>{"changed 1 tag 2"}));
}

TEST_F (ValueTest, UserChangesReachTheApplicationHooksUnlessSilenced)
{
	struct Hook : IApplicationEventHook
	{
		int32 reports = 0;
		tresult queryInterface (const TUID, void** obj) override
		{
			*obj = nullptr;
			return kNoInterface;
		}
		// The hook lives on the stack, so its count is constant and a release can't destroy it.
		uint32 addRef () override { return 1; }
		uint32 release () override { return 1; }
		tresult onValueChanged (IValue*) override
		{
			reports++;
			return kResultOk;
		}
	} hook;
	ASSERT_TRUE (UValue::addApplicationEventHook (&hook));
	value->setValueAndNotify (1);
	EXPECT_EQ (hook.reports, 1);

	// The switch is process-wide, so the former state is kept and put back rather than simply
	// cleared.
	bool previous = UValue::setHookReportsSilenced (true);
	value->setValueAndNotify (0);
	UValue::setHookReportsSilenced (previous);
	EXPECT_EQ (hook.reports, 1);

	value->setKind (kKindSwitch);
	auto proxy = adoptPtr (new UValue);
	proxy->setCapability (kCapLinkedChannels, true);
	EXPECT_TRUE (proxy->hasCapability (kCapLinkedChannels));
	value->setValueAndNotify (1);
	EXPECT_EQ (hook.reports, 2);

	// Must happen before the hook leaves its scope. The second removal answers false because the
	// hook is no longer registered.
	EXPECT_TRUE (UValue::removeApplicationEventHook (&hook));
	EXPECT_FALSE (UValue::removeApplicationEventHook (&hook));
	value->setValueAndNotify (0);
	EXPECT_EQ (hook.reports, 2);
}

TEST_F (ValueTest, DestructionToldAtOnceAndQueuedChangesDropped)
{
	auto doomed = adoptPtr (new UValue);
	auto watcher = adoptPtr (new Listener);
	doomed->addDependent (watcher.get ());
	doomed->setValue (1); // queued
	// Releases the last reference with a change still queued. The destroyed message overtakes it,
	// and the flush afterwards shows that the queued change was dropped.
	doomed.reset ();
	EXPECT_EQ (watcher->heard, (std::vector<int32>{kValueDestroyed}));
	flush ();
	EXPECT_EQ (watcher->heard, (std::vector<int32>{kValueDestroyed}));
	UpdateHandler::instance ()->removeDependent (nullptr, watcher.get ());
}

// A value whose range can be set, as the integer values have.
struct RangeValue : UValue
{
	int32 v = 0, min = 0, max = 10;
	bool wrapping = false;
	int32 getValue () override { return v; }
	// Stores without constraining or announcing, so the cases test constrain by itself.
	void setValue (int32 x) override { v = x; }
	int32 getMin () override { return min; }
	int32 getMax () override { return max; }
	// Replaces the base's flag bit with a field, so a case can switch wrapping on directly.
	bool isWrapping () override { return wrapping; }
};

TEST (ValueConstrain, ClampsOrWraps)
{
	uitest::HeadlessScope scope;
	auto range = adoptPtr (new RangeValue);
	struct Case
	{
		bool wrapping;
		int32 in, out;
	};
	// The range is 0 to 10 with both ends included: 10 stays 10, while 11 wraps to 0 or is clamped
	// to 10, and -1 wraps to 10 or is clamped to 0.
	const Case cases[] = {
	    {true, 11, 0}, {true, -1, 10}, {true, 5, 5}, {true, 10, 10}, {false, 11, 10}, {false, -1, 0}, {false, 3, 3},
	};
	for (const Case& c : cases)
	{
		range->wrapping = c.wrapping;
		EXPECT_EQ (range->constrain (c.in), c.out) << c.in << (c.wrapping ? " wrapping" : "");
	}
	range->min = 5;
	range->max = 2; // min above max: the max
	range->wrapping = true;
	EXPECT_EQ (range->constrain (0), 2);
	// The full range holds 2^32 numbers, a count that doesn't fit in 32 bits; a width computed
	// that narrowly would come out as 0. Wrapping is still on, and 7 must come back unchanged.
	range->min = INT32_MIN;
	range->max = INT32_MAX;
	EXPECT_EQ (range->constrain (7), 7);
}

TEST_F (ValueTest, DefaultsTextsAndInterface)
{
	// The base value has no default, so both the reset and the normalized default answer false.
	EXPECT_FALSE (value->resetToDefault ());
	float position = 0;
	EXPECT_FALSE (value->getDefaultNormalized (&position));

	String text;
	value->toString (text);
	EXPECT_EQ (text.compare (ConstString (u"Off")), 0);
	value->formatValue (1, text);
	EXPECT_EQ (text.compare (ConstString (u"On")), 0);
	// Formatting 1 gave "On" while the value stays 0.
	EXPECT_EQ (value->getValue (), 0);
	flush ();
	EXPECT_TRUE (listener->heard.empty ()); // formatting announces nothing

	char16 buffer[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
	// Room for one character holds just the terminator; the untouched x behind it proves that
	// nothing was written past the given size.
	int32 size = 1;
	value->getText (buffer, &size);
	EXPECT_EQ (buffer[0], 0);
	EXPECT_EQ (buffer[1], u'x');
	size = 8;
	value->getText (buffer, &size);
	EXPECT_EQ (std::u16string (buffer), u"Off");
	// With a null buffer the call reports the size needed: three letters of "Off" plus the
	// terminator make 4.
	value->getText (nullptr, &size);
	EXPECT_EQ (size, 4);
	char16 long128[128];
	value->getText128 (long128);
	EXPECT_EQ (std::u16string (long128), u"Off");

	// All three IDs must lead to the same IValue2 pointer, since callers cast the raw result. Each
	// query adds a reference that is released in the loop.
	for (const FUID* id : {&IParameter::iid, &IValue::iid, &IValue2::iid})
	{
		IValue2* face = nullptr;
		ASSERT_EQ (value->queryInterface (id->toTUID (), reinterpret_cast<void**> (&face)), kResultOk);
		EXPECT_EQ (face, static_cast<IValue2*> (value.get ()));
		face->release ();
	}
}

TEST_F (ValueTest, BinaryAndAttributeForms)
{
	value->setValue (1);
	bool stored = false;
	std::vector<uint8> body = vdtest::storeBody (*value, kLittleEndian, &stored);
	ASSERT_TRUE (stored);
	// The value 1 as one little-endian int32: lowest byte first, four bytes in all.
	EXPECT_EQ (body, (std::vector<uint8>{1, 0, 0, 0}));
	auto copy = adoptPtr (new UValue);
	ASSERT_TRUE (vdtest::loadBody (*copy, body));
	EXPECT_EQ (copy->getValue (), 1);

	auto attributes = adoptPtr (new FAttributes);
	ASSERT_TRUE (value->storeAttributes (*attributes));
	int32 number = 0;
	EXPECT_TRUE (attributes->getInt32 ("Value", number));
	EXPECT_EQ (number, 1);
	EXPECT_TRUE (attributes->getInt32 ("Max", number));
	// The base value's fixed upper end, stored beside the value itself.
	EXPECT_EQ (number, 1);
	auto loaded = adoptPtr (new UValue);
	EXPECT_TRUE (loaded->loadAttributes (*attributes));
	EXPECT_EQ (loaded->getValue (), 1);
}

} // namespace
