/*
 * Exports one mixer channel to an audio file for another component, without a dialog. The object
 * keeps a file type, a bit depth and a sample rate between calls. exportChannel resolves its two
 * untyped arguments, asks the settings for format, name and folder, and loads everything into a
 * new controller that does the work. The checks run in a fixed order, and one that fails returns
 * before performExport, so nothing is started by then.
 */
#include "export/job/qbiaudioexport.h"

#include "export/job/paudioexportcontroller.h"

#include "mixer/kpxchannel.h"
#include "transport/tgtransport.h"

#include "core/fobject.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "core/queryface.h"
#include "storage/ffiletype.h"
#include "ui/platform/iplatformeventhandler.h"

// The cast names one base because the object reaches FUnknown through both CmObject and
// IAudioExport, and a direct conversion would be ambiguous.
MetaClass QBIAudioExport::metaClass ("QBIAudioExport",
                                     [] () -> FUnknown* { return static_cast<CmObject*> (new QBIAudioExport); },
                                     nullptr, &CmObject::metaClass, 0);

namespace {

// Creatable by the interface's ID alone: hands out the interface.
MetaClass remoteExportByID (
    nullptr, [] () -> FUnknown* { return static_cast<IAudioExport*> (new QBIAudioExport); }, IAudioExport::kClassID,
    nullptr, 0);

constexpr int32 kRemoteTextSize = 1024;

} // namespace

QBIAudioExport::QBIAudioExport () : fileType (0, "wav", "")
{
	if (TGTransport* transport = TGTransport::current (); transport && transport->getSampleRate () > 0)
		sampleRate = transport->getSampleRate ();
}

tresult QBIAudioExport::queryInterface (const TUID iid, void** obj)
{
	if (answerFace<IAudioExport> (this, iid, obj))
		return kResultOk;
	return CmObject::queryInterface (iid, obj);
}

// Stores the values unchecked and reports success; a type that is not offered shows only when
// exportChannel selects it.
tresult QBIAudioExport::setFormat (const PFileTypeSpec& type, int32 bits, double rate)
{
	fileType = type;
	bitDepth = bits;
	sampleRate = rate;
	return kResultOk;
}

tresult QBIAudioExport::exportChannel (FUnknown* settingsObject, FUnknown* channelObject, double startSeconds,
                                       double lengthSeconds)
{
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	// Tested before the arguments, so a call from another thread gets kResultFalse even with null
	// objects.
	if (!platform || !platform->isMainThread ())
		return kResultFalse;
	if (!channelObject || !settingsObject)
		return kInvalidArgument;
	FObject* identity = nullptr;
	if (channelObject->queryInterface (FObject::iid, reinterpret_cast<void**> (&identity)) != kResultOk || !identity)
		return kInvalidArgument;
	// Adopting the queried reference releases it on every return below and keeps channel, which is
	// only a cast of identity, alive through the export.
	auto held = IPtr<FObject>::adopt (identity);
	auto* channel = FCast<KPXChannel> (identity);
	IAudioExportSettings* settings = nullptr;
	if (!channel
	    || settingsObject->queryInterface (IAudioExportSettings::iid, reinterpret_cast<void**> (&settings)) != kResultOk
	    || !settings)
		return kInvalidArgument;
	auto heldSettings = IPtr<IAudioExportSettings>::adopt (settings);

	auto controller = IPtr<PAudioExportControllerNonUI>::adopt (new PAudioExportControllerNonUI);
	controller->setMultiChannelSelection (false);
	// A format the caller gives stays for later exports.
	if (PFileTypeSpec given; settings->getFormat (&given) == kResultOk)
		fileType = given;
	char16 name[kRemoteTextSize] = {};
	if (settings->getFileName (name, kRemoteTextSize) != kResultOk)
		return kResultFalse;
	name[kRemoteTextSize - 1] = 0;
	controller->setFileName (name);
	char16 folder[kRemoteTextSize] = {};
	if (settings->getDestination (folder, kRemoteTextSize) != kResultOk)
		return kResultFalse;
	folder[kRemoteTextSize - 1] = 0;
	controller->setExportPath (folder);
	FFileType type;
	fileType.toFileType (type);
	if (!controller->selectFileType (type))
		return kResultFalse;
	// A rate or width not offered leaves the controller's own.
	controller->setSampleRate (sampleRate);
	controller->setBitDepth (bitDepth);
	controller->selectChannels ({channel});
	// Goes on only when the selection holds exactly one channel, so an export with nothing
	// selected never starts.
	if (controller->getSelectedChannels ().size () != 1)
		return kResultFalse;
	controller->setExportRange (startSeconds, lengthSeconds);
	controller->performExport ();
	// A refused export (a check failed) reports failure too, not success.
	return controller->lastExportSucceeded () ? kResultOk : kResultFalse;
}
