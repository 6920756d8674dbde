/*
 * Holds the export options of one audio file type as boolean values and turns them, together with
 * rate, width, channel count and broadcast attributes, into entries of a file's attribute set. The
 * constructor picks the options by the type's name, and updateFrom keeps dependent options in step
 * when a value changes. readFrom takes over a source's format and has to run before applyTo for
 * that format to reach the file, since applyTo writes what the fields hold at that moment. Copies
 * have option values of their own but share one broadcast controller.
 */
#include "export/job/commonaudiofilehandlersettings.h"

#include "audioformats/files/attributeaccess.h"
#include "audio/files/broadcastattrcontroller.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/media/mediaattributes.h"
#include "transport/tgtransport.h"

#include "core/fstring.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "storage/ffiletype.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "values/uvalue.h"

#include <cmath>
#include <string_view>

DEFINE_FCLASS (CommonAudioFileHandlerSettings, &AudioCodecSettings::metaClass, 0);

namespace {

struct FileOptionDef
{
	int32 tag;
	// Serves both as the value's name in the container and as the key in stored settings, so after
	// a rename entries stored earlier are no longer found.
	const char8* name;
	bool waveOnly;
};

// The order matters: storeSettings uses a value's tag as the index into this table, so the entry
// for tag n has to stand at place n.
constexpr FileOptionDef kFileOptions[] = {
    {CommonAudioFileHandlerSettings::kInsertBCW, "insertBCW", false},
    {CommonAudioFileHandlerSettings::kEditBCW, "editBCW", false},
    {CommonAudioFileHandlerSettings::kInsertIXML, "insertIXML", false},
    {CommonAudioFileHandlerSettings::kInsertGridDefinition, "insertGridDefinition", false},
    {CommonAudioFileHandlerSettings::kNoWaveExtensible, "noWaveExtensibleFormat", true},
    {CommonAudioFileHandlerSettings::kWaveFormat, "waveFormat", false},
    {CommonAudioFileHandlerSettings::kNoWaveRF64, "noWaveRF64Format", true},
};

/** Sets the integer marker, or removes it. */
void fileOptionMarker (Dovrel::IAttributes* file, const char8* key, bool on)
{
	if (on)
		attrs::setInt (file, key, 1, 0);
	else
		file->remove (key);
}

} // namespace

CommonAudioFileHandlerSettings::CommonAudioFileHandlerSettings (const FFileType* type)
{
	if (type)
		name.assign (type->getDescription ().text16 ());
	// The match is exact, so "RF64 Wave File" counts as another type. This has to be settled
	// before addValues, which leaves out the waveOnly options when waveType is false.
	waveType = name == String (u"Wave File") || name == String (u"Broadcast Wave File");
	broadcast = new ABroadcastAttrController;
	TGTransport* transport = TGTransport::current ();
	if (transport && transport->getSampleRate () > 0)
		sampleRate = static_cast<int32> (transport->getSampleRate ());
	// The origin: the left locator plus the transport's position, as a time
	// of day at the file's rate.
	const double seconds = transport ? transport->getLeftLocator ().getValue () + transport->getPositionSeconds () : 0;
	// The second fmod brings negative times into the day as well: -3600 s becomes 82800, which is
	// 23:00.
	const double day = std::fmod (std::fmod (seconds, 86400.0) + 86400.0, 86400.0);
	attrs::setFloat (broadcast->getAttributes (), "AudioOriginTime", rescaleTimeOfDay (sampleRate, day), 0);
	values = new UValueContainer;
	addValues ();
}

CommonAudioFileHandlerSettings::CommonAudioFileHandlerSettings (const CommonAudioFileHandlerSettings& other)
: AudioCodecSettings (other),
  broadcast (other.broadcast),
  byteOrder (other.byteOrder),
  sampleRate (other.sampleRate),
  sampleSize (other.sampleSize),
  channels (other.channels),
  waveType (other.waveType)
{
	// The copy needs a reference of its own, because each destructor releases the shared
	// controller once.
	broadcast->addRef ();
	values = new UValueContainer;
	addValues ();
	// addValues has just set the defaults, and waveType was copied before it ran, so both
	// containers have the same tags. The enabled states are copied too, as they are not worked out
	// again from the values here.
	for (int32 i = 0; i < other.values->getCount (); i++)
		if (UValue* value = other.values->getValueAt (i))
		{
			values->setIntValue (value->getTag (), value->getIntValue ());
			values->setEnabled (value->getTag (), other.values->isEnabled (value->getTag ()));
		}
}

CommonAudioFileHandlerSettings::~CommonAudioFileHandlerSettings ()
{
	values->removeAll ();
	values->release ();
	broadcast->release ();
}

void CommonAudioFileHandlerSettings::addValues ()
{
	// Needs values and waveType to be set already. The defaults agree with the rules in
	// updateFrom: insertBCW starts off, so editBCW is disabled, and insertIXML starts on, so
	// insertGridDefinition is left as it is.
	for (const FileOptionDef& def : kFileOptions)
		if (!def.waveOnly || waveType)
			values->addBoolValue (this, def.tag, def.name);
	values->setIntValue (kInsertIXML, 1);
	values->setIntValue (kWaveFormat, waveType ? 1 : 0);
	values->setEnabled (kEditBCW, false);
}

Dovrel::IAttributes* CommonAudioFileHandlerSettings::getBroadcastAttributes () const
{
	return broadcast->getAttributes ();
}

bool CommonAudioFileHandlerSettings::option (int32 tag) const
{
	// An option that the type does not have reads as off, so callers can ask for the WAVE options
	// without checking the type first.
	return values->findValueByTag (tag) && values->getIntValue (tag) != 0;
}

String CommonAudioFileHandlerSettings::codingHistory (int32 rate, int32 size, int32 channelCount)
{
	// A count other than 1 or 2 leaves the M field out: six channels at 96000 and 32 bits start
	// with "A=PCM,F=96000,W=32,T=".
	const char8* mode = channelCount == 1 ? ",M=mono" : channelCount == 2 ? ",M=stereo" : "";
	String history;
	history.format ("A=PCM,F=%d,W=%d%s,T=%s%c%c", rate, size, mode, "Velora Dozu", 13, 10);
	if (history.length () > 255)
		history.remove (255);
	return history;
}

bool CommonAudioFileHandlerSettings::applyTo (Dovrel::IAttributes* file)
{
	if (!file)
		return false;
	attrs::setInt (file, "AudioByteOrder", byteOrder, 0);
	if (option (kInsertIXML))
		attrs::setInt (file, "ChunkIXML", 1, 0);
	if (option (kInsertGridDefinition))
		attrs::setInt (file, "InsertDefinition", 1, 0);
	// Written in both cases, since the set may already carry the marker; switching the option off
	// has to take it away again.
	fileOptionMarker (file, "NoWaveRF64Format", option (kNoWaveRF64));
	if (option (kInsertBCW))
	{
		attrs::setInt (file, "ChunkBroadast", 1, 0);
		Dovrel::IAttributes* chunk = broadcast->getAttributes ();
		// Made from the current fields and put into the broadcast set before the loop, so that it
		// reaches the file along with the other entries. It also replaces a history left from an
		// earlier call.
		attrs::setText16 (chunk, "AudioBWFCodingHistory", codingHistory (sampleRate, sampleSize, channels), 0);
		// Every broadcast attribute into the file's set.
		for (int32 i = 0; i < chunk->count (); i++)
		{
			FVariant value;
			int32 flags = 0;
			const char8* key = chunk->getAt (i, &flags, &value);
			if (!key)
				continue;
			// Both string kinds arrive in the file as 16-bit text; a value of a kind not named
			// here is not passed on.
			switch (value.kind ())
			{
				case FVariant::kInteger: attrs::setInt (file, key, value.intValue, flags); break;
				case FVariant::kFloat: attrs::setFloat (file, key, value.floatValue, flags); break;
				case FVariant::kString8: attrs::setText16 (file, key, String (value.string8), flags); break;
				case FVariant::kString16: attrs::setText16 (file, key, String (value.string16), flags); break;
				default: break;
			}
			value.clear ();
		}
	}
	// Follows the broadcast copy on purpose: readFrom puts an AudioSampleRate into that set too,
	// and the field has to win. For a source rate of 44100.5 the set holds the fraction, while the
	// file ends up with 44100.
	attrs::setFloat (file, "AudioSampleRate", sampleRate, 0);
	attrs::setInt (file, "AudioSampleSize", sampleSize, 0);
	attrs::setInt (file, "AudioChannels", channels, 0);
	if (sampleSize == 8)
		attrs::setInt (file, "AudioSampleFormat", 0, 0);
	else if (sampleSize == 16 || sampleSize == 24)
		attrs::setInt (file, "AudioSampleFormat", 1, 0);
	else if (sampleSize == 32)
		attrs::setInt (file, "AudioSampleFormat", 2, 0);
	// Multichannel WAVE without the extensible form only when asked for.
	fileOptionMarker (file, "NoWaveExtensibleFormat", option (kWaveFormat) && option (kNoWaveExtensible));
	return true;
}

bool CommonAudioFileHandlerSettings::readFrom (Dovrel::IAttributes* source)
{
	if (!source)
		return false;
	if (source->has ("AudioSampleRate"))
	{
		const double rate = attrs::floatOr (source, "AudioSampleRate", 0);
		// A rate that is not positive, or none a file can hold (a 32-bit
		// count of frames a second), is ignored: it would divide by zero or
		// not convert.
		if (rate > 0 && rate <= 2147483647.0)
		{
			// The origin keeps its sample position at the new rate (an origin
			// whose position has no 64-bit count stays as it is).
			Dovrel::IAttributes* chunk = broadcast->getAttributes ();
			const double origin = attrs::floatOr (chunk, "AudioOriginTime", 0);
			// Uses the old sampleRate, so it has to come before the field changes. An origin of
			// 1.0 s at 44100 is position 44100, which at 48000 becomes 0.91875 s.
			const double position = std::trunc (sampleRate * origin + 0.5);
			const double moved = std::abs (position) < 9.0e18 ? position / rate : origin;
			attrs::setFloat (chunk, "AudioOriginTime", moved, 0);
			sampleRate = static_cast<int32> (rate);
			attrs::setFloat (chunk, "AudioSampleRate", rate, 0);
		}
	}
	if (source->has ("AudioSampleSize"))
		sampleSize = static_cast<int32> (attrs::intOr (source, "AudioSampleSize", 0));
	if (source->has ("AudioChannels"))
		channels = static_cast<int32> (attrs::intOr (source, "AudioChannels", 0));
	return true;
}

CmObject* CommonAudioFileHandlerSettings::createEditorView ()
{
	return UIWizard::current ().createTemplateView ("CommonAudioFileSettings", static_cast<IController*> (values));
}

bool CommonAudioFileHandlerSettings::storeSettings (Dovrel::IAttributes* attributes)
{
	if (!attributes)
		return false;
	for (int32 i = 0; i < values->getCount (); i++)
		if (UValue* value = values->getValueAt (i))
			if (value->getTag () != kEditBCW)
				attrs::setInt (attributes, kFileOptions[value->getTag ()].name, value->getIntValue (), 0);
	return true;
}

bool CommonAudioFileHandlerSettings::loadSettings (Dovrel::IAttributes* attributes)
{
	if (!attributes)
		return false;
	for (const FileOptionDef& def : kFileOptions)
		if (def.tag != kEditBCW && values->findValueByTag (def.tag))
			if (int64 stored = 0; attrs::getInt (attributes, def.name, stored))
				values->setIntValueAndNotify (def.tag, stored != 0 ? 1 : 0);
	return true;
}

void CommonAudioFileHandlerSettings::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	// Reacts only to values of this object's own container; other senders and messages are
	// ignored.
	if (message != 1 || !value || values->indexOfValue (value) < 0)
		return;
	const bool on = value->getIntValue () != 0;
	switch (value->getTag ())
	{
		case kInsertBCW: values->setEnabled (kEditBCW, on); break;
		case kEditBCW:
			// The broadcast chunk's editor: none here; the switch goes back off.
			if (on)
				values->setIntValue (kEditBCW, 0);
			break;
		case kInsertIXML:
			// Switching insertIXML off loses the grid definition choice: switching it on again
			// enables that option but leaves it at 0.
			if (!on)
				values->setIntValue (kInsertGridDefinition, 0);
			values->setEnabled (kInsertGridDefinition, on);
			break;
		default: break;
	}
}
