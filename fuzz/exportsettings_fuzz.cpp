// Stored export settings from crafted bytes: the attribute set of the
// settings group an export controller keeps (every option by its name, the
// naming schemes "NamingOrder0".."3"), in its XML or binary form, loaded into
// a controller, then used as an export uses it: the chosen rate, width and
// file type, the name of a file and the example, the uniqueness check, and
// the settings stored again. Loading must never start an export.
//
// With bit 2 of the mode the bytes are a project root's attributes instead:
// the chosen channels ("PAudioExportChannel", "PAudioExportMultiChannels")
// restored onto a small mixer, then stored again.
//
// With bit 3 the bytes are a file format's stored options (the media
// attribute set a settings group keeps as "codecSettings"): loaded into a
// WAVE type's options, which then read a file's rate, width and channels
// from the same set, write a file's attributes and store themselves again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// channel choice, bit 3 the format options), then the bytes.
#include "components/fdefaults.h"
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "export/job/commonaudiofilehandlersettings.h"
#include "export/job/paudioexportcontroller.h"
#include "export/render/kpxexporter.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include "core/fstring.h"
#include "audioformats/files/attributeaccess.h"
#include "audioformats/media/mediaattributes.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/ffiletype.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

#include <optional>

namespace exportsettings_fuzz {

constexpr const char8* kRootName = "PAudioExport";

/** The alert hook is silent while an input runs and put back afterwards. */
struct QuietAlerts
{
	KpxRenderHooks saved = KpxRenderHooks::current ();
	QuietAlerts ()
	{
		KpxRenderHooks::current ().alert = [] (const String&) {};
		KpxRenderHooks::current ().ask = [] (const String&, const char16*, const char16*, const char16*) { return 2; };
	}
	~QuietAlerts () { KpxRenderHooks::current () = saved; }
};

/** A mixer of its own on an idle root with two group channels; everything
 * process-wide it moves is put back when it goes. */
struct SelectionScene
{
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	SelectionScene ()
	{
		mixer->createChannel (0, KPXChannel::kGroupChannel);
		mixer->createChannel (0, KPXChannel::kGroupChannel);
	}
	~SelectionScene ()
	{
		mixer->release ();
		root->markGraphChanged ();
		root->resumeAllPending ();
		root->release ();
		if (madePrimitives)
			stopPrimitiveModules ();
	}
};

/** The dialog's controller keeps its options in the settings group when it
 * goes: every run starts and ends without them, so runs never feed each
 * other. */
struct ExportSettingsGroupScope
{
	ExportSettingsGroupScope () { FDefaultPool::instance ().removeGroup ("PAudioExport", 0); }
	~ExportSettingsGroupScope () { FDefaultPool::instance ().removeGroup ("PAudioExport", 0); }
};

int fuzzOne (const uint8_t* data, size_t size)
{
	ExportSettingsGroupScope settingsGroup;
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kRootName, *stored);
	QuietAlerts quiet;
	// The mixer outlives the controller, whose channel tree holds its channels.
	std::optional<SelectionScene> scene;
	if (in.mode & 4)
		scene.emplace ();
	auto controller = IPtr<PAudioExportController>::adopt (new PAudioExportController);
	controller->createValues ();
	if (in.mode & 4)
	{
		controller->restoreSelection (*stored);
		controller->setMultiChannelSelection (true);
		controller->getSelectedChannels ();
		FAttributes again;
		controller->storeSelection (again);
		vdfuzz::exerciseSet (again);
		controller->selectChannels ({});
		return 0;
	}
	if (in.mode & 8)
	{
		// A WAVE type's options (all of them): no handler needs registering.
		FFileType wave (u"Wave File", u"WAVE", u"wav", u"wav", u"audio/wav");
		auto format = IPtr<CommonAudioFileHandlerSettings>::adopt (new CommonAudioFileHandlerSettings (&wave));
		auto options = IPtr<Dovrel::PAttributes>::adopt (new Dovrel::PAttributes);
		options->loadAttributes (*stored);
		format->loadSettings (options.get ());
		format->readFrom (options.get ());
		auto file = IPtr<Dovrel::PAttributes>::adopt (new Dovrel::PAttributes);
		format->applyTo (file.get ());
		auto again = IPtr<Dovrel::PAttributes>::adopt (new Dovrel::PAttributes);
		format->storeSettings (again.get ());
		return 0;
	}
	controller->loadSettings (*stored);
	controller->getChosenSampleRate ();
	controller->getChosenBitDepth ();
	controller->getSelectedFileType ();
	controller->isMonoExport ();
	controller->getStartSeconds ();
	controller->getEndSeconds ();
	String name;
	controller->buildFileName (nullptr, name);
	controller->checkUniqueNames ({nullptr, nullptr});
	controller->updateNamingExample ();
	FAttributes again;
	controller->storeSettings (again);
	vdfuzz::exerciseSet (again);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	ExportSettingsGroupScope settingsGroup;
	QuietAlerts quiet;
	SelectionScene scene;
	auto controller = IPtr<PAudioExportController>::adopt (new PAudioExportController);
	controller->createValues ();
	controller->setIntValueAndNotifyByName ("monoExport", 1);
	controller->setFileName (u"Concert");
	controller->setSampleRate (44100);
	controller->setBitDepth (16);
	controller->setNamingParts (1, {0, 5, 3});
	FAttributes settings;
	controller->storeSettings (settings);
	for (uint8_t mode : {0, 1, 2})
	{
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRootName, settings));
	}
	controller->selectChannels ({scene.mixer->getChannel (1), scene.mixer->getChannel (0)});
	FAttributes selection;
	controller->storeSelection (selection);
	for (uint8_t mode : {4, 6})
	{
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRootName, selection));
	}
	{
		FFileType wave (u"Wave File", u"WAVE", u"wav", u"wav", u"audio/wav");
		auto format = IPtr<CommonAudioFileHandlerSettings>::adopt (new CommonAudioFileHandlerSettings (&wave));
		auto options = IPtr<Dovrel::PAttributes>::adopt (new Dovrel::PAttributes);
		format->getValues ().setIntValueAndNotifyByName ("insertBCW", 1);
		format->storeSettings (options.get ());
		attrs::setFloat (options.get (), "AudioSampleRate", 96000, 0);
		attrs::setInt (options.get (), "AudioSampleSize", 24, 0);
		FAttributes record;
		options->storeAttributes (record);
		for (uint8_t mode : {8, 10})
			seeds.push_back (vdfuzz::modeSetSeed (mode, kRootName, record));
	}
}

} // namespace exportsettings_fuzz

VD_FUZZ_TARGET (exportsettings, exportsettings_fuzz::fuzzOne, exportsettings_fuzz::writeSeeds)
