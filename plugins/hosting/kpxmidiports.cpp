#include "plugins/hosting/kpxmidiports.h"

#include "core/classfactory.h"

// Ports have two FUnknown bases: the records hand out the FObject.
MetaClass KpxMidiInput::metaClass (
    "KpxMidiInput", [] () -> FUnknown* { return static_cast<FObject*> (new KpxMidiInput); }, nullptr,
    &PMultiInput::metaClass, 0);
MetaClass KpxMidiOutput::metaClass (
    "KpxMidiOutput", [] () -> FUnknown* { return static_cast<FObject*> (new KpxMidiOutput); }, nullptr,
    &PMultiOutput::metaClass, 0);

KpxMidiInput::KpxMidiInput (CmObject* device, const char8* name, int32 index, int32 channels, bool instrument)
: PMultiInput (device, name), busIndex (index), channelCount (channels > 0 ? channels : 16), instrument (instrument)
{
}

KpxMidiOutput::KpxMidiOutput (CmObject* device, const char8* name, int32 index, int32 channels)
: PMultiOutput (device, name), busIndex (index), channelCount (channels > 0 ? channels : 16)
{
}
