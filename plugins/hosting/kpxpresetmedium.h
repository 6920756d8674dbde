// A plug-in preset file (".kpxpreset", presetfile.h) as a medium of the media
// framework: an attribute set that says what the preset is (its plug-in
// class, and that plug-in's name, category and vendor when it is installed)
// and holds the attributes of the file's "Info" chunk, which can be written
// back. PathToKpxPresetMedium turns a preset file's path into such a medium
// for the object converters.
//
// Main thread only.
#pragma once

#include "audioformats/media/imedium.h"
#include "ui/base/objectconverter.h"

#include "core/fuid.h"
#include "core/iptr.h"

class FNPath;
namespace Dovrel {
class PAttributes;
}

class KpxPresetMedium : public CmObject, public Dovrel::IMedium
{
public:
	DECLARE_CMCLASS (KpxPresetMedium, CmObject)

	/** Attribute flags of the media framework. */
	enum Flags : int32
	{
		kHidden = 1,
		kWriteProtected = 2,
		kTransient = 8, ///< shown with the file, never written into it
	};

	/** Without a path only "MediaType"; with one the file is read
	 * ("FilePath", and when it is a whole preset file "KPX3UniqueID",
	 * "KPX3UnitTypePath" with program data, the installed class's
	 * "PlugInCategory", "PlugInName", "PlugInVendor" and, for an instrument,
	 * "MusicalMidiInstrument", "FileName" and the "Info" attributes). */
	explicit KpxPresetMedium (const FNPath* path = nullptr);
	/** The same path and attribute set (shared), flags and class. */
	KpxPresetMedium (const KpxPresetMedium& other);
	~KpxPresetMedium () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// ---- IMedium ----
	Dovrel::IAttributes* getMediaAttributes () override;
	/** Rewrites the "Info" chunk from every attribute that is not transient
	 * (an existing one only when it is the last chunk). The new file is made
	 * whole beside the old one and then takes its place, so a failure leaves
	 * the old file as it was. */
	bool writeMetadataChunks () override;
	bool setChunkEnabled (const char8* name, bool on) override { return false; }
	/** With a path, whether the file opens for writing. */
	bool isWritable () override;

	Dovrel::PAttributes& getAttributes () const { return *attributes; }
	const FUID& getClassId () const { return classId; }
	bool isFileRead () const { return fileRead; }
	bool isPluginKnown () const { return pluginKnown; }
	/** Replaces the path ("FilePath" follows); the file is not read again. */
	bool setPath (const FNPath* newPath);
	/** Every attribute of the medium, transient ones too, into the target. */
	bool exportAttributes (Dovrel::IAttributes* target);
	/** Every attribute of the source into the medium's set. */
	bool importAttributes (Dovrel::IAttributes* source);

private:
	void readFile ();

	IPtr<FNPath> path;
	IPtr<Dovrel::PAttributes> attributes;
	FUID classId;
	bool pluginKnown = false;
	bool fileRead = false;
};

/** Makes a KpxPresetMedium for the path (an FNPath) of a preset file: with
 * installed only, only for a preset whose plug-in class is installed, else
 * for every file that reads as a preset. Null otherwise. */
class KpxPresetMediumFactory : public CmObject, public Dovrel::IMediumFactory
{
public:
	DECLARE_CMCLASS (KpxPresetMediumFactory, CmObject)

	explicit KpxPresetMediumFactory (bool installedOnly = false) : installedOnly (installedOnly) {}

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	Dovrel::IMedium* createMedium (FUnknown* object) override;
	int32 getFactoryFlags () override { return 0; }

	bool isInstalledOnly () const { return installedOnly; }

private:
	bool installedOnly = false;
};

/** Object converter: the path of a preset file (an FNPath of the preset
 * file type) into a KpxPresetMedium, for the class names "KpxPresetMedium"
 * and "CmObject". Registered by the start-up hook "KpxPresetConverterHelper". */
class PathToKpxPresetMedium : public ObjectConverter
{
public:
	DECLARE_CMCLASS (PathToKpxPresetMedium, ObjectConverter)

	/** 0 for such a path and class name, else 1. */
	int32 canConvert (FUnknown* object, const char* className) override;
	/** A new medium on the path (the caller's reference), or null. */
	FUnknown* convert (FUnknown* object, const char* className) override;
};
