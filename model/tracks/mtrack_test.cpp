/*
 * Connects track records to a fake studio and checks what passes between them. A TestStudio makes
 * itself the current link for its lifetime; connecting asks it for a channel or a device,
 * disconnecting hands a channel back, and counters in the studio record both. Device state travels
 * as the attribute "Gain": out of the device into the record, through a big-endian archive and
 * into the next device. Further tests cover record arming, devices made from class IDs, the exact
 * stored bytes and damaged input. The studio is declared before the records in a test, so it
 * outlives their connections.
 */
#include "model/tracks/mtrack.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "components/fcomponentregistry.h"
#include "model/data/mstoragecontext.h"
#include "model/modelarchive_testsupport.h"
#include "model/modeltestsupport.h"
#include "model/tracks/mstudiolink.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "values/fcontroller.h"
#include "values/uvalue.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using modeltest::storeBigEndian;

/** A device: an attribute set standing for its state. */
class TestDevice : public CmObject
{
public:
	// The device's whole state: the number that "Gain" carries between a device and a record.
	int32 gain = 0;
	// Set by a test so that notifyOwner skips the device and leaves its count alone.
	bool ownerGone = false;
};

/** A studio with one mixer of channels, devices by path and by class ID. */
class TestStudio : public MStudioLink
{
public:
	// The former link is kept and put back by the destructor, so that studios can nest and no
	// pointer to a dead studio stays current.
	TestStudio () { previous = MStudioLink::setCurrent (this); }
	~TestStudio () override { MStudioLink::setCurrent (previous); }

	FUnknown* findDevice (const FString& path) override
	{
		// The synth is a member of the studio and goes out without a reference: the record borrows
		// it and must not release it.
		return std::string (path.text8 ()) == "Studio\\Synth" ? static_cast<FObject*> (&synth) : nullptr;
	}
	// A new channel's first reference goes to the caller and comes back through returnChannel. The
	// state may be null, as on a first connection.
	FUnknown* obtainChannel (const FString& mixerPath, int32 channelId, FAttributes* state) override
	{
		if (std::string (mixerPath.text8 ()) != "Mixer")
			return nullptr;
		auto* channel = new TestDevice;
		int64 gain = 0;
		// Without a state, or with one that has no "Gain", the new channel stays at gain 0.
		if (state && state->getInt64 ("Gain", gain))
			channel->gain = (int32)gain;
		obtained++;
		return static_cast<FObject*> (channel);
	}
	void returnChannel (const FString&, FUnknown* channel) override
	{
		returned++;
		// Drops the reference that obtainChannel gave away.
		channel->release ();
	}
	bool isDeviceNode (FUnknown* object) override { return deviceNodes; }
	void notifyOwner (FUnknown* device, bool attached) override
	{
		// The devices were handed out as FObject pointers, so the way back to TestDevice goes
		// through FObject too.
		auto* object = static_cast<TestDevice*> (static_cast<FObject*> (device));
		if (!object->ownerGone)
			ownerNotices++;
	}
	bool storeDeviceState (FUnknown* device, FAttributes& state) override
	{
		state.setInt ("Gain", static_cast<TestDevice*> (static_cast<FObject*> (device))->gain);
		return true;
	}
	bool loadDeviceState (FUnknown* device, FAttributes& state) override
	{
		int64 gain = 0;
		state.getInt64 ("Gain", gain);
		static_cast<TestDevice*> (static_cast<FObject*> (device))->gain = (int32)gain;
		return true;
	}
	bool getDevicePath (FUnknown*, FString& path) override
	{
		// Differs from the path the synth is found by, so a test can tell that updateConnection
		// really asked the studio.
		path = "Studio\\Moved";
		return true;
	}

	TestDevice synth;
	int32 obtained = 0, returned = 0, ownerNotices = 0;
	bool deviceNodes = true;
	MStudioLink* previous;
};

// A refused input can show as a null record or as a bad archive status, so ok gives the status
// separately from the result.
IPtr<MTrack> loadBigEndian (const std::vector<uint8>& bytes, bool* ok = nullptr)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	stream.writeBytes (bytes.data (), (int64)bytes.size ());
	stream.rewind ();
	FNewArchive reader (&stream, false);
	auto track = IPtr<MTrack>::adopt (FCast<MTrack> (reader.readObject (MTrack::kFClassName)));
	if (ok)
		*ok = reader.checkStatus () == FArchive::kOk;
	return track;
}

// The body of the one object record: past the class header and the length.
size_t bodyStart (const std::vector<uint8>& bytes)
{
	const vdtest::Bytes name = vdtest::counted ("MTrack");
	auto at = std::search (bytes.begin (), bytes.end (), name.begin (), name.end ());
	// After the counted class name come 2 bytes of class version and 4 of body length. The name
	// must occur in the bytes; otherwise the result lies beyond their end.
	return (size_t)(at - bytes.begin ()) + name.size () + 2 + 4;
}

} // namespace

TEST (MTrack, ConnectsByTypeAndKeepsTheListOfConnectedRecords)
{
	// The list of connected records is shared by the whole process, so the test compares with the
	// count it found instead of with 0.
	const int32 before = MTrack::countConnected ();
	struct Case
	{
		int16 type;
		bool connects;
	};
	// No studio is installed here, so a connection by path finds no device. Type kNone needs none
	// and succeeds; the other two types are not connected at all.
	for (Case c : {Case {MTrackConnection::kNone, true}, Case {4, false}, Case {MTrackConnection::kLegacyNode5, false},
	               Case {MTrackConnection::kByPath, false}})
	{
		MTrackConnection connection;
		connection.type = c.type;
		auto track = IPtr<MTrack>::adopt (new MTrack (nullptr, connection));
		EXPECT_EQ (track->connect (), c.connects) << c.type;
		EXPECT_TRUE (track->isConnected ()); // marked even when it failed: disconnect clears it
		// A second connect is refused while the mark is set, so the record stands in the list
		// once: the count is before + 1, not before + 2.
		EXPECT_FALSE (track->connect ());
		EXPECT_EQ (MTrack::countConnected (), before + 1);
		EXPECT_TRUE (track->disconnect ());
		EXPECT_FALSE (track->disconnect ());
	}
	EXPECT_EQ (MTrack::countConnected (), before);
}

TEST (MTrack, ChannelStateIsCapturedOnDisconnectAndRestoredOnConnect)
{
	UpdateHandler::instance (); // dependents need the handler
	TestStudio studio;
	auto track = IPtr<MTrack>::adopt (new MTrack (nullptr, MTrackConnection ("Mixer", 4)));
	ASSERT_TRUE (track->connect ());
	auto* channel = static_cast<TestDevice*> (static_cast<FObject*> (track->getDevice ()));
	ASSERT_NE (channel, nullptr);
	// Set on the live channel only: the 17 reaches the loaded record's channel by way of the
	// captured state and the archive.
	channel->gain = 17;
	track->captureDeviceState ();
	EXPECT_TRUE (track->getFlags () & MTrack::kStateCaptured);
	track->disconnect ();
	EXPECT_EQ (studio.returned, 1);
	EXPECT_EQ (track->getDevice (), nullptr);
	ASSERT_NE (track->getDeviceAttributes (), nullptr);

	// Stored and loaded while disconnected, the state comes back with the channel.
	IPtr<MTrack> loaded = loadBigEndian (storeBigEndian (track.get ()));
	ASSERT_TRUE (loaded);
	ASSERT_TRUE (loaded->connect ());
	EXPECT_EQ (static_cast<TestDevice*> (static_cast<FObject*> (loaded->getDevice ()))->gain, 17);
	// Once the new channel has taken the state, the record lets go of it; while connected, the
	// device itself holds the current values.
	EXPECT_EQ (loaded->getDeviceAttributes (), nullptr);
	loaded->disconnect ();

	// A device path is refreshed before storing.
	auto byPath = IPtr<MTrack>::adopt (new MTrack (nullptr, MTrackConnection ("Studio\\Synth")));
	EXPECT_TRUE (byPath->connect ());
	EXPECT_EQ (byPath->getDevice (), static_cast<FObject*> (&studio.synth));
	byPath->updateConnection ();
	EXPECT_STREQ (byPath->getConnection ().deviceName.text8 (), "Studio\\Moved");
	// A borrowed device that goes away is forgotten, not read afterwards.
	studio.synth.notifyChanged (IDependent::kDestroyed);
	EXPECT_EQ (byPath->getDevice (), nullptr);
	// With the device forgotten, both calls must still run through without touching the synth.
	byPath->updateConnection ();
	byPath->disconnect ();
}

namespace {

/** A channel with a record switch, as a mixer's audio channel has. */
class ArmableChannel : public FController
{
public:
	UValue recordEnable;
	// Answers with the address of a member, so the value found lives only as long as the channel.
	UValue* findValue (const char8* name) override
	{
		return std::string (name) == "recordEnable" ? &recordEnable : nullptr;
	}
};

/** The mixer's channels have record switches, enabled (an input) or not. */
class ArmableStudio : public TestStudio
{
public:
	// Ignores the path and the state and leaves obtained alone. The channel still goes back
	// through the inherited returnChannel, which releases it.
	FUnknown* obtainChannel (const FString&, int32, FAttributes*) override
	{
		auto* channel = new ArmableChannel;
		channel->recordEnable.setEnabled (withInput);
		return static_cast<FObject*> (channel);
	}
	// The inherited version would cast the channel to TestDevice, which an ArmableChannel is not.
	bool storeDeviceState (FUnknown*, FAttributes&) override { return true; }
	// Read when a channel is made: a change affects the next channel, not one already handed out.
	bool withInput = true;
};

// The cast is unchecked, so an ArmableStudio must have made the device; without a device the
// result is null.
ArmableChannel* armableOf (MTrack& track)
{
	return static_cast<ArmableChannel*> (static_cast<FObject*> (track.getDevice ()));
}

} // namespace

// A channel handed back armed (its track removed or muted: the channel's
// state keeps no record switch) gives the record's next channel its arming,
// at once or, where that one has no input yet, once it has: before, the
// track came back disarmed and the next take left it out untold. A closing
// project's tracks open disarmed.
TEST (MTrack, AChannelHandedBackArmedArmsTheNextOne)
{
	UpdateHandler::instance ();
	struct Case
	{
		const char* name;
		bool armed, closing, withInput;
		int32 armedAfter;
	} cases[] = {{"armed", true, false, true, 1},
	             {"not armed", false, false, true, 0},
	             {"armed, its input given later", true, false, false, 1},
	             {"armed as the project closed", true, true, true, 0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		ArmableStudio studio;
		MTestRoot root;
		auto track = IPtr<MTrack>::adopt (new MTrack (&root, MTrackConnection ("Mixer", 1)));
		ASSERT_TRUE (track->connect ());
		armableOf (*track)->recordEnable.setValue (c.armed ? 1 : 0);
		// The root closes only around disconnect, where the arming is noted or dropped; it is open
		// again before the next connect, so the last case ends at 0 because nothing was noted.
		root.closing = c.closing;
		track->disconnect ();
		root.closing = false;
		// Must be set before connecting, since obtainChannel reads it while making the next
		// channel.
		studio.withInput = c.withInput;
		ASSERT_TRUE (track->connect ());
		ArmableChannel* next = armableOf (*track);
		ASSERT_NE (next, nullptr);
		// Connecting has already tried to arm a disabled switch, so the request is still pending.
		// The first rearmDevice fails for the same reason; once the switch is enabled the second
		// one sets it to 1 and clears the request.
		if (!c.withInput)
		{
			EXPECT_EQ (next->recordEnable.getValue (), 0) << "no input: it cannot record";
			EXPECT_TRUE (track->isRearmPending ());
			EXPECT_FALSE (track->rearmDevice ());
			next->recordEnable.setEnabled (true);
			EXPECT_TRUE (track->rearmDevice ());
		}
		EXPECT_EQ (next->recordEnable.getValue (), c.armedAfter);
		EXPECT_FALSE (track->isRearmPending ()) << "armed once";
		track->disconnect ();
	}
}

TEST (MTrack, CaptureDoesNothingWhileTheRootCloses)
{
	TestStudio studio;
	MTestRoot root;
	root.closing = true;
	auto track = IPtr<MTrack>::adopt (new MTrack (&root, MTrackConnection ("Mixer", 1)));
	track->connect ();
	// Neither this call nor the disconnect below may leave attributes behind while the root
	// closes.
	track->captureDeviceState ();
	EXPECT_EQ (track->getDeviceAttributes (), nullptr);
	track->disconnect ();
	EXPECT_EQ (track->getDeviceAttributes (), nullptr);
	// The flag is set although nothing was kept, so it does not prove that there are device
	// attributes.
	EXPECT_TRUE (track->getFlags () & MTrack::kStateCaptured);
}

// Component classes for stored class IDs: one device category, one other.
int32 madeComponents = 0;
// Counts what it makes, so that a refusal before creation can be told from one after it. The
// caller gets the new device's reference.
FUnknown* makeTestDevice (FUnknown*, FComponentDescription*, int64)
{
	madeComponents++;
	return static_cast<FObject*> (new TestDevice);
}

TEST (MTrack, DeviceByClassIdChecksTheCategoryBeforeCreating)
{
	TestStudio studio;
	const FUID deviceId {0x11111111, 0x22222222, 0x33333333, 0x44444444};
	const FUID otherId {0x55555555, 0x22222222, 0x33333333, 0x44444444};
	FComponentRegistry* registry = FComponentRegistry::instance ();
	ASSERT_NE (registry, nullptr);
	// Both classes use the same factory: the category alone decides which of them may be made.
	registry->registerClass ("Test Devices", "Device", 0, makeTestDevice, deviceId);
	registry->registerClass ("Test Others", "Other", 0, makeTestDevice, otherId);
	MTrack::acceptDeviceCategory ("Test Devices");
	madeComponents = 0;

	auto other = IPtr<MTrack>::adopt (new MTrack (nullptr, MTrackConnection (otherId)));
	EXPECT_FALSE (other->connect ());
	EXPECT_EQ (madeComponents, 0); // refused before anything was made
	other->disconnect ();

	auto track = IPtr<MTrack>::adopt (new MTrack (nullptr, MTrackConnection (deviceId)));
	ASSERT_TRUE (track->connect ());
	EXPECT_EQ (madeComponents, 1);
	EXPECT_EQ (studio.ownerNotices, 1);
	// A device whose owner went away first is skipped on the way out.
	static_cast<TestDevice*> (static_cast<FObject*> (track->getDevice ()))->ownerGone = true;
	// The studio would count a notice for a device whose owner is still there; here the count
	// stays at 1.
	EXPECT_TRUE (track->disconnect ());
	EXPECT_EQ (studio.ownerNotices, 1);

	// What the class makes must be a device node.
	studio.deviceNodes = false;
	EXPECT_FALSE (track->connect ());
	track->disconnect ();
	MTrackConnection bad (deviceId);
	// The connection keeps its type by class ID; only the text the ID is parsed from is spoiled.
	bad.deviceName = "not a class id";
	auto unparsable = IPtr<MTrack>::adopt (new MTrack (nullptr, bad));
	EXPECT_FALSE (unparsable->connect ());
	unparsable->disconnect ();

	// The accepted categories and the registry outlive this test, so its entries are taken out
	// again.
	MTrack::forgetDeviceCategory ("Test Devices");
	registry->removeById (deviceId);
	registry->removeById (otherId);
}

TEST (MTrack, BinaryFormPinnedBigEndianWithStateMarker)
{
	auto track = IPtr<MTrack>::adopt (new MTrack (nullptr, MTrackConnection ("Mixer", 5)));
	auto state = IPtr<FAttributes>::adopt (new FAttributes);
	state->setInt ("Gain", 3);
	// detach gives the test's reference to the record, which releases it later.
	track->setDeviceAttributes (state.detach ());
	const std::vector<uint8> bytes = storeBigEndian (track.get ());
	const size_t body = bodyStart (bytes);
	// The expected start of the body, high bytes first: type 1, the counted name, channel 5, then
	// the marker that announces attributes.
	const vdtest::Bytes head = vdtest::join ({vdtest::be16 (1), vdtest::counted ("Mixer"), vdtest::be32 (5), vdtest::be32 (-88888)});
	ASSERT_GE (bytes.size (), body + head.size ());
	EXPECT_EQ (vdtest::Bytes (bytes.begin () + (long)body, bytes.begin () + (long)(body + head.size ())), head);

	IPtr<MTrack> loaded = loadBigEndian (bytes);
	ASSERT_TRUE (loaded);
	EXPECT_EQ (loaded->getConnection ().type, MTrackConnection::kByChannel);
	EXPECT_EQ (loaded->getConnection ().channelId, 5);
	int64 gain = 0;
	ASSERT_NE (loaded->getDeviceAttributes (), nullptr);
	EXPECT_TRUE (loaded->getDeviceAttributes ()->getInt64 ("Gain", gain));
	EXPECT_EQ (gain, 3);

	// Read while duplicating, the state is marked as a duplicate's.
	MStorageContextScope scope (0, 0, MStorageContext::kDuplicating);
	// The bytes are the same as before and only the storage context differs, so the mark is added
	// while reading and is not part of the stored form.
	IPtr<MTrack> duplicate = loadBigEndian (bytes);
	EXPECT_EQ (duplicate->getDeviceAttributes ()->getInt64Value ("___duplicate___"), 1);
}

TEST (MTrack, StoredByteCountsBeyondTheStreamAreRefused)
{
	auto track = IPtr<MTrack>::adopt (new MTrack (nullptr, MTrackConnection ("Mixer", 1)));
	std::vector<uint8> bytes = storeBigEndian (track.get ());
	const size_t body = bodyStart (bytes);
	// Past the type (2 bytes), the counted name and the channel ID (4 bytes). No state was stored,
	// so a 0 stands here until the test overwrites it.
	const size_t marker = body + 2 + vdtest::counted ("Mixer").size () + 4;
	ASSERT_EQ (vdtest::Bytes (bytes.begin () + (long)marker, bytes.begin () + (long)marker + 4), vdtest::be32 (0));
	// Positive, so it is neither of the negative state markers and is taken for a byte count, far
	// larger than the stream.
	const vdtest::Bytes huge = vdtest::be32 (0x7FFFFFF0);
	std::copy (huge.begin (), huge.end (), bytes.begin () + (long)marker);
	bool ok = true;
	EXPECT_FALSE (loadBigEndian (bytes, &ok) && ok); // version 2: a stored attribute block

	// The version lies just before the 4 length bytes, high byte first, so writing 1 to its second
	// byte turns version 2 into version 1.
	const size_t version = body - 4 - 2;
	bytes[version + 1] = 1; // version 1: an older setup block of that size
	EXPECT_FALSE (loadBigEndian (bytes, &ok) && ok);
}

TEST (MTrack, SixteenBitDeviceNamesGetBackslashesForYenSigns)
{
	auto track = IPtr<MTrack>::adopt (new MTrack (nullptr, MTrackConnection ("Studio")));
	track->setConnection (MTrackConnection ("x"));
	MTrackConnection connection;
	connection.type = MTrackConnection::kByPath;
	// Japanese character sets show the backslash's code as a yen sign, so U+00A5 can stand where a
	// path separator was meant.
	connection.deviceName = u"Studio\u00A5Synth";
	track->setConnection (connection);
	IPtr<MTrack> loaded = loadBigEndian (storeBigEndian (track.get ()));
	ASSERT_TRUE (loaded);
	EXPECT_STREQ (loaded->getConnection ().deviceName.text8 (), "Studio\\Synth");
}

TEST (MTrack, AttributeFormNeedsTheConnectionType)
{
	auto track = IPtr<MTrack>::adopt (new MTrack (nullptr, MTrackConnection ("Studio", "In 3")));
	FAttributes attributes;
	ASSERT_TRUE (track->storeAttributes (attributes));
	EXPECT_EQ (attributes.getInt64Value ("Connection Type"), MTrackConnection::kPort);
	// A port connection has no channel, so the attribute is left out rather than stored as 0.
	EXPECT_FALSE (attributes.hasAttribute ("Channel ID"));
	auto loaded = IPtr<MTrack>::adopt (new MTrack);
	ASSERT_TRUE (loaded->loadAttributes (attributes));
	EXPECT_STREQ (loaded->getConnection ().portName.text8 (), "In 3");
	FAttributes empty;
	// Without a connection type nothing says how to read the rest, so loading is refused.
	EXPECT_FALSE (loaded->loadAttributes (empty));
}
