// The medium face of the media framework: one file described by an attribute
// set (audio files, plug-in preset files), whose attributes can be written
// back into the file.
#pragma once

#include "core/funknown.h"

namespace Dovrel {

class IAttributes;

class IMedium : public FUnknown
{
public:
	/** The medium's attribute set (no reference added). */
	virtual IAttributes* getMediaAttributes () = 0;
	/** Writes the attributes back into the file; false on failure. */
	virtual bool writeMetadataChunks () = 0;
	/** Switches a metadata block of the file on or off by name; false for a
	 * name the medium does not know. */
	virtual bool setChunkEnabled (const char8* name, bool on) = 0;
	virtual bool isWritable () = 0;

	static constexpr FUID iid{0x8E3FF976, 0x9D0043ED, 0x90C2B155, 0xCB6E89D3};

protected:
	~IMedium () = default;
};

} // namespace Dovrel
