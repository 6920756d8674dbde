// Plug-in preset files (".kpxpreset") read from crafted bytes: the header
// and chunk list, then every chunk handed to a processor and a controller of
// ours through the window streams, the program chunk in its three forms, the
// meta information read and parsed, and the file saved again and reloaded,
// as the hosted processor and the preset browser use them.
//
// Input: the file's bytes.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "plugins/hosting/presetfile.h"
#include "plugins/sdk/kpxcomponent.h"
#include "plugins/sdk/kpxeditcontroller.h"
#include "storage/fmemorystream.h"

#include <string>

namespace kpxpresetfile_fuzz {

// Class id of the seed files. writeSeeds repeats the same digits as text in KPX3UniqueID, so
// change both together. fuzzOne doesn't compare against it.
constexpr FUID fuzzPresetClass {0x5A17C0DE, 0x0BADF00D, 0x12345678, 0x9ABCDEF0};

// Collects a stream in pieces until a read fails, gives nothing or the limit is reached. The limit
// is tested before each piece, so the result can pass it by up to 4095 bytes: at 1048575
// collected, one more full piece is still appended.
std::string fuzzPresetReadAll (IBStream* stream, size_t limit = 1 << 20)
{
	std::string bytes;
	char piece[4096];
	int32 got = 0;
	while (bytes.size () < limit && stream->read (piece, (int32)sizeof (piece), &got) == kResultOk && got > 0)
		bytes.append (piece, (size_t)got);
	int64 at = 0;
	// These moves come after the bytes are collected, so they can't change the result. They try
	// the stream's edges: three before the end, which lies before the start of a two-byte chunk,
	// then a seek mode given as a bare 9. Their results are ignored on purpose, as a refusal is a
	// fair answer.
	stream->seek (-3, IBStream::kSeekEnd, &at);
	stream->seek (7, 9, &at);
	stream->tell (&at);
	return bytes;
}

// Component that keeps the bytes it is given, whichever way they come: component state, program
// data and unit data all share the one state string. Each set replaces what was there, and each
// get writes back the latest, so a later save carries what the file last delivered.
class FuzzPresetComponent : public Kpx::AudioEffect, public Kpx::IProgramDataAccess, public Kpx::IUnitData
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		// The two interfaces added here are answered first; AudioEffect answers the rest. Without
		// this, a query for program or unit data would reach only the base class.
		if (Kpx::answerInterface<Kpx::IProgramDataAccess> (this, iid, obj) ||
		    Kpx::answerInterface<Kpx::IUnitData> (this, iid, obj))
			return kResultOk;
		return AudioEffect::queryInterface (iid, obj);
	}
	KPX_FOBJECT_FUNKNOWN
	tresult setState (IBStream* stream) override
	{
		state = fuzzPresetReadAll (stream);
		return kResultOk;
	}
	tresult getState (IBStream* stream) override
	{
		int32 done = 0;
		return stream->write (state.data (), (int32)state.size (), &done);
	}
	tresult programDataSupported (int32) override { return kResultOk; }
	tresult getProgramData (int32, int32, IBStream* stream) override { return getState (stream); }
	tresult setProgramData (int32, int32, IBStream* stream) override { return setState (stream); }
	tresult unitDataSupported (int32) override { return kResultOk; }
	tresult getUnitData (int32, IBStream* stream) override { return getState (stream); }
	tresult setUnitData (int32, IBStream* stream) override { return setState (stream); }
	std::string state;
};

// Controller that keeps only its own state. Component state and unit program data are read to the
// end, to drive the stream, and then dropped, so they never get into a later save.
class FuzzPresetController : public Kpx::EditController, public Kpx::IUnitInfo
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IUnitInfo> (this, iid, obj))
			return kResultOk;
		return EditController::queryInterface (iid, obj);
	}
	KPX_FOBJECT_FUNKNOWN
	tresult setComponentState (IBStream* stream) override
	{
		fuzzPresetReadAll (stream);
		return kResultOk;
	}
	tresult setState (IBStream* stream) override
	{
		state = fuzzPresetReadAll (stream);
		return kResultOk;
	}
	tresult getState (IBStream* stream) override
	{
		int32 done = 0;
		return stream->write (state.data (), (int32)state.size (), &done);
	}
	// No units and no program lists, in keeping with the kResultFalse of the look-ups below.
	// setUnitProgramData still accepts data for any ids, so a program chunk can be delivered.
	int32 getUnitCount () override { return 0; }
	tresult getUnitInfo (int32, Kpx::UnitInfo&) override { return kResultFalse; }
	int32 getProgramListCount () override { return 0; }
	tresult getProgramListInfo (int32, Kpx::ProgramListInfo&) override { return kResultFalse; }
	tresult getProgramName (int32, int32, Kpx::String128) override { return kResultFalse; }
	tresult getProgramInfo (int32, int32, const char8*, Kpx::String128) override { return kResultFalse; }
	tresult hasProgramPitchNames (int32, int32) override { return kResultFalse; }
	tresult getProgramPitchName (int32, int32, int16, Kpx::String128) override { return kResultFalse; }
	int32 getSelectedUnit () override { return 0; }
	tresult selectUnit (int32) override { return kResultFalse; }
	tresult getUnitByBus (int32, int32, int32, int32, int32&) override { return kResultFalse; }
	tresult setUnitProgramData (int32, int32, IBStream* stream) override
	{
		fuzzPresetReadAll (stream);
		return kResultOk;
	}
	std::string state;
};

// Without a readable entry list the run ends early. After that no result is compared: a step that
// fails is passed over, and the following ones work with whatever component, controller and meta
// hold by then.
int fuzzOne (const uint8_t* data, size_t size)
{
	auto file = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	file->writeRaw (data, (int64)size);
	// Writing leaves the position at the end, so the stream is wound back before the preset reads
	// its header.
	file->seek (0, 0);
	auto component = IPtr<FuzzPresetComponent>::adopt (new FuzzPresetComponent);
	auto controller = IPtr<FuzzPresetController>::adopt (new FuzzPresetController);

	PresetFile preset (file.get ());
	if (!preset.readEntryList ())
		return 0;
	// The id comes from the file itself, so loadFromStream is asked for the very class the file
	// names, also when crafted bytes changed it.
	FUID classId = preset.getClassId ();
	PresetFile::loadFromStream (file.get (), classId, component.get (), controller.get ());
	// The casts choose the overload for each form of the program chunk. The component implements
	// both IUnitData and IProgramDataAccess, so its plain pointer would not say which one is
	// meant.
	preset.applyProgramChunk (static_cast<Kpx::IUnitInfo*> (controller.get ()), 0, -1);
	preset.applyProgramChunk (static_cast<Kpx::IUnitData*> (component.get ()), nullptr);
	preset.applyProgramChunk (static_cast<Kpx::IProgramDataAccess*> (component.get ()), nullptr, 0);
	int32 metaSize = 0;
	std::vector<PresetMetaAttribute> meta;
	// The first call passes no buffer and only asks for the size. The bound is checked before the
	// string is allocated, so a size of 1048576 or more claimed by a few bytes costs no memory. If
	// either call fails, meta stays empty and the writes below run with an empty list.
	if (preset.readMetaInfoChunk (nullptr, metaSize) && metaSize < (1 << 20))
	{
		std::string text ((size_t)metaSize, '\0');
		if (preset.readMetaInfoChunk (text.data (), metaSize))
			readPresetMetaInfo (text.data (), text.size (), meta);
	}
	// Rewriting the meta information in place, as the preset browser does.
	if (preset.seekForMetaInfo ())
	{
		std::string xml = writePresetMetaInfo (meta);
		// The entry list is written only once the chunk has been written, and after it, so that it
		// can describe the new chunk.
		if (preset.writeMetaInfoChunk (xml.c_str (), (int32)xml.size (), true))
			preset.writeEntryList ();
	}
	// Saved again from what the plug-in took, and read back.
	auto again = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	std::string xml = writePresetMetaInfo (meta);
	// The component's state is by now the last data it accepted: program data if a form above
	// delivered some, otherwise the state from loadFromStream.
	if (PresetFile::saveToStream (again.get (), classId, component.get (), controller.get (), xml.c_str ()))
	{
		auto other = IPtr<FuzzPresetComponent>::adopt (new FuzzPresetComponent);
		// A null controller also takes the load through its component-only path.
		PresetFile::loadFromStream (again.get (), classId, other.get (), nullptr);
	}
	return 0;
}

// Three files: one with component, controller and meta information, one with the component alone,
// and one with a program chunk, so that each reading path in fuzzOne has a valid start.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto component = IPtr<FuzzPresetComponent>::adopt (new FuzzPresetComponent);
	auto controller = IPtr<FuzzPresetController>::adopt (new FuzzPresetController);
	component->state = "component state";
	controller->state = "controller";
	std::vector<PresetMetaAttribute> meta (3);
	meta[0] = {"KPX3UniqueID", PresetMetaAttribute::kString, 0, 0, "5A17C0DE0BADF00D123456789ABCDEF0",
	           PresetMetaAttribute::kHidden | PresetMetaAttribute::kWriteProtected};
	meta[1] = {"Rating", PresetMetaAttribute::kInt, 4, 0, "", 0};
	meta[2] = {"Gain", PresetMetaAttribute::kFloat, 0, 0.25, "", PresetMetaAttribute::kWriteProtected};
	std::string xml = writePresetMetaInfo (meta);

	auto whole = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	PresetFile::saveToStream (whole.get (), fuzzPresetClass, component.get (), controller.get (), xml.c_str ());
	seeds.push_back (vdfuzz::bytesOf (*whole));

	auto bare = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	PresetFile::saveToStream (bare.get (), fuzzPresetClass, component.get (), nullptr);
	seeds.push_back (vdfuzz::bytesOf (*bare));

	auto program = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	// Put together by hand, since saveToStream above is given whole states and not a single
	// program. The class id is set first and the entry list written last, when both chunks are in
	// place.
	PresetFile withProgram (program.get ());
	withProgram.setClassId (fuzzPresetClass);
	withProgram.writeProgramChunk (static_cast<Kpx::IProgramDataAccess*> (component.get ()), 3, 1);
	withProgram.writeMetaInfoChunk (xml.c_str ());
	withProgram.writeEntryList ();
	seeds.push_back (vdfuzz::bytesOf (*program));
}

} // namespace kpxpresetfile_fuzz

VD_FUZZ_TARGET (kpxpresetfile, kpxpresetfile_fuzz::fuzzOne, kpxpresetfile_fuzz::writeSeeds)
