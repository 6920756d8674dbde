// VXRecordData: the record metadata of a live recording (production,
// artist, engineer, director and the naming switches) that the record panel
// edits and the take naming reads. Dependents hear every change (posted:
// postChange), so edits made while typing are taken together. Main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

class VXRecordData : public CmObject
{
public:
	DECLARE_CMCLASS (VXRecordData, CmObject)

	/** The naming switches. */
	enum Flags : uint8
	{
		kProductionForFile = 1, ///< production in file names
		kArtistForFile = 2,     ///< artist in file names
		kArtistForFolder = 4,   ///< artist as sub-folder
	};

	/** Four empty texts, no flags. */
	VXRecordData () = default;
	/** All five fields. */
	VXRecordData (const VXRecordData& other);
	VXRecordData& operator= (const VXRecordData&) = delete;

	const String& getProduction () const { return production; }
	const String& getArtist () const { return artist; }
	const String& getEngineer () const { return engineer; }
	const String& getDirector () const { return director; }
	void setProduction (const String& text) { production = text; }
	void setArtist (const String& text) { artist = text; }
	void setEngineer (const String& text) { engineer = text; }
	void setDirector (const String& text) { director = text; }

	uint8 getFlags () const { return flags; }
	bool hasFlag (uint8 flag) const { return (flags & flag) != 0; }
	void setFlag (uint8 flag, bool on) { flags = on ? uint8 (flags | flag) : uint8 (flags & ~flag); }
	void setFlags (uint8 value) { flags = value; }
	/** Empty texts and no flags again. */
	void reset ();

	/** The stored form ("VXRD"): "production", "artist", "engineer",
	 * "director" always; "productionForFile", "artistForFile" and
	 * "artistForFolder" as 1 only while their flag is set. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Absent texts are empty; a flag is set by a value other than 0. */
	bool loadAttributes (FAttributes& attributes) override;
	/** The binary form: the attribute set above, in its binary form. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;

private:
	String production;
	String artist;
	String engineer;
	String director;
	uint8 flags = 0;
};
