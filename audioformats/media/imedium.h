// The medium face of the media framework: one file described by an attribute
// set (audio files, plug-in preset files), whose attributes can be written
// back into the file; and the factory face that makes media for paths.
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

/** Makes media for objects (a file's path): the caller's reference, or
 * null for an object the factory does not describe. */
class IMediumFactory : public FUnknown
{
public:
	virtual IMedium* createMedium (FUnknown* object) = 0;
	/** Reserved; 0. */
	virtual int32 getFactoryFlags () = 0;

	static constexpr FUID iid{0x3C1B7E52, 0xA04D4F8B, 0x9E17C6D0, 0x5B28F4A1};

protected:
	~IMediumFactory () = default;
};

} // namespace Dovrel
