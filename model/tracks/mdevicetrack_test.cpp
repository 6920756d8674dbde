/*
 * Tests device tracks against a fake studio whose devices are plain structs with public fields, so
 * a test sets a field, runs the track and reads the field back. The fake installs itself as the
 * current studio for its lifetime, and the tracks find it there. Devices live on the test's stack,
 * and the tests take them out of the track records before they end. Covered are kind and name, the
 * edit solo, copying, and the provider through which a channel reaches its track.
 */
#include "model/tracks/mdevicetrack.h"

#include "core/fstring.h"
#include "model/commands/commandtestsupport.h"
#include "model/data/iprojectobject.h"
#include "model/data/mobjectbehind.h"
#include "model/tracks/mstudiolink.h"
#include "model/tracks/ptrackprovider.h"
#include "model/tracks/mtrack.h"

#include <gtest/gtest.h>

#include <map>

using namespace commandtest;

namespace {

/** A device of a kind, with a name, frozen or not. */
struct Device : CmObject
{
	// The defaults describe an ordinary channel: unknown kind, not frozen, able to solo and not
	// muted. Each test changes just the fields it is about.
	int32 kind = 0;
	std::u16string name;
	bool frozen = false, soloHandler = true, mutedBySolo = false;
};

// Reverses the cast through FObject made in deviceTrack. The casts are unchecked, so the pointer
// must come from a Device.
Device* deviceOf (FUnknown* unknown)
{
	return static_cast<Device*> (static_cast<FObject*> (unknown));
}

/** A studio that knows the test devices. */
struct Studio : MStudioLink
{
	// Remembers the studio that was current and restores it at the end. The tests declare Studio
	// after Project, so it is destroyed first and the project is torn down without it.
	Studio () { previous = MStudioLink::setCurrent (this); }
	~Studio () override { MStudioLink::setCurrent (previous); }
	FUnknown* findDevice (const FString&) override { return nullptr; }
	FUnknown* obtainChannel (const FString&, int32, FAttributes*) override { return nullptr; }
	void returnChannel (const FString&, FUnknown*) override {}
	bool isDeviceNode (FUnknown*) override { return false; }
	void notifyOwner (FUnknown*, bool) override {}
	bool storeDeviceState (FUnknown*, FAttributes&) override { return false; }
	bool loadDeviceState (FUnknown*, FAttributes&) override { return false; }
	bool getDevicePath (FUnknown*, FString&) override { return false; }
	int32 classifyDevice (FUnknown* device) override { return deviceOf (device)->kind; }
	bool getDeviceName (FUnknown* device, FString& name) override
	{
		name = deviceOf (device)->name.c_str ();
		return true;
	}
	bool setDeviceName (FUnknown* device, const char16* name) override
	{
		deviceOf (device)->name = name ? name : u"";
		return true;
	}
	bool isFrozenChannel (FUnknown* device) override { return deviceOf (device)->frozen; }
	bool hasSoloHandler (FUnknown* device) override { return deviceOf (device)->soloHandler; }
	bool isMutedBySolo (FUnknown* device) override { return deviceOf (device)->mutedBySolo; }
	void applySoloMute (FUnknown* device, bool mute) override { deviceOf (device)->mutedBySolo = mute; }
	void setTrackProvider (FUnknown* device, FUnknown* provider) override
	{
		// queryInterface hands over a reference, which held adopts. With a null provider the face
		// stays null, so the same line also lets go of the old provider.
		ITrackProvider* face = nullptr;
		if (provider)
			provider->queryInterface (ITrackProvider::iid, reinterpret_cast<void**> (&face));
		held = IPtr<ITrackProvider>::adopt (face);
	}
	IPtr<ITrackProvider> held;
	MStudioLink* previous;
};

/** A device track of the root standing for the device (borrowed). */
MDeviceTrackEvent* deviceTrack (Project& p, Device& device, int32 kind = 0)
{
	auto* track = new MDeviceTrackEvent (p.root.get (), MTrackConnection (), kind);
	track->getTrackRecord ()->setDevice (static_cast<FObject*> (&device));
	// The list takes over the new track, which is why the caller gets a borrowed pointer.
	EXPECT_TRUE (p.root->getTrackList ()->insertChild (track));
	return track;
}

} // namespace

TEST (MDeviceTrackEvent, TakesKindAndNameFromItsDevice)
{
	Project p;
	Studio studio;
	// Only kinds 1 and 7 can be sized, and only 4 and 5 refuse to record in mode 0. The word
	// "GROUP" is in capitals to show that case does not matter.
	const struct
	{
		int32 kind;
		const char* word;
		bool sizable, records;
	} cases[] = {
	    {1, "GROUP", true, true},      {2, "plugin", false, true},       {3, "ioChannel", false, true},
	    {4, "instrumentChannel", false, false}, {5, "instrumentAutomation", false, false}, {6, "tether", false, true},
	    {7, "effect", true, true},     {8, "midiDevice", false, true},   {9, "genericDevice", false, true},
	};
	for (const auto& c : cases)
	{
		Device device;
		device.kind = c.kind;
		device.name = u"Bus";
		// No kind is passed, so the track starts as unknown and has to learn it from the device on
		// activation.
		MDeviceTrackEvent* track = deviceTrack (p, device);
		// Locked on purpose, so the later check for 0 proves that activation cleared the lock.
		track->setEditLock (7);
		ASSERT_TRUE (track->activate ());
		EXPECT_EQ (track->getDeviceKind (), c.kind);
		EXPECT_TRUE (track->isKind ("DEVICE"));
		EXPECT_TRUE (track->isKind (c.word)) << c.word;
		EXPECT_EQ (track->isKind ("effect"), c.kind == 7) << c.word;
		EXPECT_FALSE (track->isKind ("part"));
		EXPECT_EQ (track->canSize (), c.sizable) << c.word;
		EXPECT_EQ (track->canRecord (0), c.records) << c.word;
		EXPECT_FALSE (track->canRecord (1));
		EXPECT_EQ (track->getEditLock (), 0) << "device tracks are never edit-locked";
		EXPECT_EQ (std::u16string (track->getNodeName ()), u"Bus");
		track->setNodeName (u"Renamed");
		EXPECT_EQ (device.name, u"Renamed") << "the track's name is the device's";
		track->deactivate ();
		// The device ends with this pass of the loop while the track stays in the project's list,
		// so the record must forget it here.
		track->getTrackRecord ()->setDevice (nullptr);
	}
	// A group with a name of its own gives it to the device.
	Device group;
	group.kind = 1;
	group.name = u"Old";
	MDeviceTrackEvent* named = deviceTrack (p, group);
	// The name must be there before activation, which is when a group passes it to its device.
	named->getChildNode ()->setName (u"Drums");
	named->activate ();
	EXPECT_EQ (group.name, u"Drums");
	named->deactivate ();
	named->getTrackRecord ()->setDevice (nullptr);
}

TEST (MDeviceTrackEvent, EditSoloMutesFrozenChannelsAndLiftsItAgain)
{
	Project p;
	Studio studio;
	// One device for each branch of the task: frozen is the one to be muted, plain is not frozen,
	// muted is silenced by solo already, and loose has no solo handler.
	Device frozen, plain, muted, loose;
	frozen.frozen = true;
	muted.frozen = true, muted.mutedBySolo = true;
	loose.soloHandler = false;
	MDeviceTrackEvent* a = deviceTrack (p, frozen, 7);
	MDeviceTrackEvent* b = deviceTrack (p, plain, 7);
	MDeviceTrackEvent* c = deviceTrack (p, muted, 7);
	MDeviceTrackEvent* d = deviceTrack (p, loose, 7);
	// A mark left over from an earlier edit solo. Switching on must remove it, although this
	// device can be neither muted nor unmuted.
	d->setInt (MDeviceTrackEvent::kEditSoloKey, 1);

	p.root->setEditSolo (true, nullptr);
	EXPECT_TRUE (frozen.mutedBySolo);
	EXPECT_TRUE (a->hasAttribute (MDeviceTrackEvent::kEditSoloKey));
	EXPECT_FALSE (plain.mutedBySolo);
	EXPECT_FALSE (c->hasAttribute (MDeviceTrackEvent::kEditSoloKey)) << "solo muted it already";
	EXPECT_FALSE (d->hasAttribute (MDeviceTrackEvent::kEditSoloKey)) << "every mark goes first, also without solo handler";

	p.root->setEditSolo (false, nullptr);
	EXPECT_FALSE (frozen.mutedBySolo);
	EXPECT_TRUE (muted.mutedBySolo) << "what solo muted stays";
	EXPECT_FALSE (a->hasAttribute (MDeviceTrackEvent::kEditSoloKey));
	for (MDeviceTrackEvent* track : {a, b, c, d})
		track->getTrackRecord ()->setDevice (nullptr);
}

TEST (MDeviceTrackEvent, StoresAsATrackAndKeepsItsClass)
{
	Project p;
	auto track = IPtr<MDeviceTrackEvent>::adopt (new MDeviceTrackEvent (p.root.get (), MTrackConnection (), 7));
	track->getChildNode ()->setName (u"FX");
	IPtr<MEvent> copy = IPtr<MEvent>::adopt (track->createCopy (MEvent::kFullCopy));
	ASSERT_TRUE (copy);
	EXPECT_STREQ (copy->getClassName (), "MDeviceTrackEvent");
	EXPECT_EQ (std::u16string (copy->getNodeName ()), u"FX");
	// Taking over a record leaves the source with the default connection.
	MTrack source (p.root.get (), MTrackConnection ("Mixer", 3));
	MDeviceTrackEvent takeOver (source);
	EXPECT_EQ (source.getConnection ().type, MTrackConnection ().type);
	EXPECT_NE (takeOver.getTrackRecord (), nullptr);
}

TEST (PTrackProvider, TheChannelReachesItsTrackWhileItIsActive)
{
	Project p;
	Studio studio;
	Device device;
	device.kind = 7;
	MDeviceTrackEvent* track = deviceTrack (p, device);
	track->activate ();
	// The track was never given a provider here: activating it is what made the studio receive
	// one.
	ASSERT_TRUE (studio.held);
	// getTrack and getContext return a reference that belongs to the caller, hence adopt in both
	// places.
	IPtr<IProjectObject2> face = IPtr<IProjectObject2>::adopt (studio.held->getTrack ());
	ASSERT_TRUE (face);
	EXPECT_EQ (FCastUnknown<MEvent> (face.get ()), track);
	IPtr<IProjectContext> context = IPtr<IProjectContext>::adopt (studio.held->getContext ());
	ASSERT_TRUE (context);
	EXPECT_EQ (FCastUnknown<MEvent> (context->getContainerObject ()), track);
	// A second reference keeps the provider itself alive when the studio drops its own, so its
	// answer after deactivation can be asked for.
	IPtr<ITrackProvider> kept = studio.held;
	track->deactivate ();
	EXPECT_FALSE (studio.held) << "the channel lets go";
	EXPECT_EQ (kept->getTrack (), nullptr) << "a provider kept longer no longer reaches the track";
	track->getTrackRecord ()->setDevice (nullptr);
}
