// The live edition's stored recording settings from crafted bytes: the
// record data of a project ("VXRD": production, artist, engineer, director,
// naming switches) and the port handler's settings ("mode",
// "stereoOutStartIndex"), as the attribute set a project or the settings
// file holds (XML or binary form), or the record data's own binary object
// form. What was read is used as a recording uses it: the take name of a
// track, the broadcast-wave description, the artist's folder name, the
// output mode, and everything stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// port settings, bit 3 the record data's object form), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "live/vxaudioporthandler.h"
#include "live/vxrecorddata.h"
#include "live/vxrecordnamehandler.h"

#include "audioformats/files/broadcastchunk.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

namespace liverecording_fuzz {

constexpr const char8* kLiveRootName = "VXRD";

/** The broadcast-wave defaults the names touch, put back afterwards. */
struct LiveDefaultsScope
{
	String description = getDefaultBroadcastDescription ();
	String originator = getDefaultBroadcastOriginator ();
	~LiveDefaultsScope ()
	{
		setDefaultBroadcastDescription (description.text16 ());
		setDefaultBroadcastOriginator (originator.text16 ());
	}
};

void liveUseRecordData (VXRecordData& data)
{
	LiveDefaultsScope defaults;
	String prefix, description, folder (data.getArtist ());
	VXRecordNameHandler::makePrefix (data, prefix);
	VXRecordNameHandler::makeDescription (data, description);
	VXRecordNameHandler::cleanName (folder);
	auto shared = IPtr<VXRecordData>::share (&data);
	VXRecordNameHandler handler (shared.get ());
	char16 buffer[IAudioRecordNameHandler::kBufferLength];
	handler.getRecordFileName (data.getDirector ().text16 (), 7, buffer);
	handler.getRecordFileName (u"Track 001", 123456, buffer);
	FAttributes again;
	data.storeAttributes (again);
	vdfuzz::exerciseSet (again);
	auto copy = IPtr<CmObject>::adopt (data.clone ());
}

void liveUsePortSettings (FAttributes& stored)
{
	auto handler = IPtr<VXAudioPortHandler>::adopt (new VXAudioPortHandler);
	handler->loadAttributes (stored);
	auto mode = IPtr<CmString>::adopt (new CmString);
	handler->getOutputMode (mode.get ());
	handler->setOutputMode (mode->text8 ());
	FAttributes again;
	handler->storeAttributes (again);
	vdfuzz::exerciseSet (again);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	FMemoryStream& stream = in.stream;
	if (in.mode & 8)
	{
		FNewArchive reader (&stream, false);
		auto read = IPtr<VXRecordData>::adopt (FCast<VXRecordData> (reader.readObject ("VXRecordData")));
		if (read)
			liveUseRecordData (*read);
		return 0;
	}
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	if (in.mode & 2)
	{
		FXmlArchive reader (&stream, FXmlArchive::kRead);
		reader.readSet (kLiveRootName, *stored);
	}
	else
	{
		FNewArchive embedding (&stream, false);
		FBinArchive reader (&stream, FBinArchive::kRead, &embedding);
		reader.readTopLevelSet (*stored);
	}
	if (in.mode & 4)
		liveUsePortSettings (*stored);
	else
	{
		auto record = IPtr<VXRecordData>::adopt (new VXRecordData);
		record->loadAttributes (*stored);
		liveUseRecordData (*record);
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto record = IPtr<VXRecordData>::adopt (new VXRecordData);
	record->setProduction (String (u"Konzert/Set 1"));
	record->setArtist (String (u".."));
	record->setEngineer (String (u"Eve"));
	record->setDirector (String (u"Dan \U0001F3B8"));
	record->setFlags (VXRecordData::kProductionForFile | VXRecordData::kArtistForFile | VXRecordData::kArtistForFolder);
	FAttributes recordSet;
	record->storeAttributes (recordSet);
	VXAudioPortHandler handler;
	handler.setOutputMode ("StereoMode");
	handler.setStereoOutStartIndex (5);
	FAttributes portSet;
	handler.storeAttributes (portSet);
	for (uint8_t mode : {0, 1, 2, 4, 5, 6})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FAttributes& set = (mode & 4) ? portSet : recordSet;
		if (mode & 2)
			FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kLiveRootName, set);
		else
			FBinArchive (&stream, FBinArchive::kWrite, nullptr).writeSet (set);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	for (uint8_t mode : {8, 9})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		{
			FNewArchive writer (&stream, true);
			writer.writeObject (record.get ());
		}
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace liverecording_fuzz

VD_FUZZ_TARGET (liverecording, liverecording_fuzz::fuzzOne, liverecording_fuzz::writeSeeds)
