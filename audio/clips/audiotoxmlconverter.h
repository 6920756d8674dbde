// The audio description as XML text: clips and audio media become a small
// XML dialect naming their files, the sample ranges used of them and their
// musical attributes, so that another application dropped on or pasted into
// can find the audio. Registered by the start-up hook
// "AudioToXmlStringConverter".
#pragma once

#include "components/iobjectconverter.h"

/** Serves the class name "CmString" only. Main thread. */
class AudioToXmlStringConverter : public ObjectConverter
{
public:
	DECLARE_CMCLASS (AudioToXmlStringConverter, ObjectConverter)

	/** 0 for a clip, audio media (media attributes of "MediaType" "Audio"
	 * with a "FilePath" path) or a list holding one; else 1. */
	int32 canConvert (FUnknown* object, const char* className) override;
	/** A new CmString with the document, or null when nothing was written. */
	FUnknown* convert (FUnknown* object, const char* className) override;

	static bool install ();
};
