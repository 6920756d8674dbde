// One medium of the project's media pool: the node that names a media file,
// tells whether it is present, carries the medium's persistent attributes and
// holds the events inside the medium. Audio clips derive from it. The pool
// itself is not built yet: this descriptor keeps what the clip needs (no
// pool bookkeeping, no dependents, no renaming through a pool).
#pragma once

#include "core/fstring.h"
#include "model/nodes/mlistnode.h"

class FPath;
class IPath2;

namespace Korvathen {

/** The pool-medium face of a descriptor. Operations keep this order. */
class IMedium : public FUnknown
{
public:
	/** The native path (no reference added), or null. */
	virtual IPath2* getPath () = 0;
	/** 0 when the object is a native path that became the content. */
	virtual tresult setPath (FUnknown* path) = 0;
	virtual const char16* getNameText () = 0;
	virtual tresult setMediaAttribute (const char8* name, const FVariant& value, bool persistent) = 0;
	virtual tresult getMediaAttribute (const char8* name, FVariant& value) = 0;
	/** 0 when present, 1 when not. */
	virtual tresult hasMediaAttribute (const char8* name) = 0;
	virtual tresult removeMediaAttribute (const char8* name) = 0;
	/** 4 when the medium is in no pool. */
	virtual tresult renameInPool (const char16* name, int32 mode) = 0;
	virtual void markRecorded () = 0;
	virtual void markCreated () = 0;
	virtual FUnknown* getMediaPool () = 0;
	virtual double getOriginTime () = 0;
	virtual void setOriginTime (double seconds) = 0;

	static constexpr FUID iid{0xE34A31B4, 0xADCB40BC, 0xBCE64393, 0xCFBF48BF};

protected:
	~IMedium () = default;
};

} // namespace Korvathen

/** Main thread. Class version 1. */
class PMediaDescriptor : public MListNode, public Korvathen::IMedium
{
	DECLARE_FCLASS (PMediaDescriptor, MListNode)
public:
	const MetaClass* getClassInfo () const override { return &metaClass; }
	PMediaDescriptor* clone () const override { return new PMediaDescriptor (*this); }

	enum Flags : uint32
	{
		kRecorded = 0x01,
		kCreated = 0x04,
		kSaved = 0x08,
		kChecked = 0x10,
		kOnline = 0x20,
	};

	/** Over the path (a reference is added) or none. */
	explicit PMediaDescriptor (FPath* path = nullptr);
	/** Shares the path; flags 0, no pool, history number 0. */
	PMediaDescriptor (const PMediaDescriptor& other);
	~PMediaDescriptor () override;
	PMediaDescriptor& operator= (const PMediaDescriptor&) = delete;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return MListNode::addRef (); }
	uint32 release () override { return MListNode::release (); }

	/** The same object, or another descriptor of the same path. */
	bool isEqual (const CmObject* other) const override;
	/** The list node, then the path object, the identifier text, int16 0,
	 * the history number, the origin time and the persistent attributes. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** The list node's attributes, "Path", "History Number", "Origin Time",
	 * "AssetOID" and "Additional Attributes". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// media operations
	/** Whether every file of the medium is found (checked once, cached). */
	virtual bool isOnline ();
	bool checkOnline ();
	/** The content path for index 0 (no reference added). */
	virtual FPath* getContentPath (int32 index) const { return index == 0 ? path : nullptr; }
	/** Sets the content path (a reference is added) and forgets the check. */
	virtual void setContent (FPath* path, int32 index);
	virtual int32 countFiles () { return 1; }
	virtual bool fileExists (int32 index);
	virtual bool removeFile (bool toTrash);
	virtual bool renameFile (const String& name);
	virtual bool isModified () const { return false; }
	virtual bool isCompound () { return false; }
	virtual void setPool (CmObject* newPool) { pool = newPool; }
	CmObject* getPool () const { return pool; }
	virtual int64 getFrameCount () { return 0; }
	virtual float getSampleRate () { return 0; }
	/** Marks the node changed (0x2000) and signals the change. */
	void setOriginTime (double seconds) override;
	double getOriginTime () override { return originTime; }
	/** "%.3lf s" below a minute, "m:ss.mmm" below an hour, else "h:mm:ss". */
	virtual bool getLengthText (String& text);
	/** The file's modification date and time. */
	virtual bool getDateText (String& text);

	uint32 getDescriptorFlags () const { return descriptorFlags; }
	void setFlag1 () { descriptorFlags |= kRecorded; }
	void setFlag4 () { descriptorFlags |= kCreated; }
	void setHistoryNumber (int32 number);
	int32 getHistoryNumber () const { return historyNumber; }
	const String& getAssetOID () const { return assetOID; }
	void setAssetOID (const char8* text) { assetOID.assign (text ? text : ""); }
	void setAssetOID (const String& text) { assetOID.assign (text); }

	// Korvathen::IMedium
	IPath2* getPath () override;
	tresult setPath (FUnknown* path) override;
	const char16* getNameText () override { return name.text16 (); }
	tresult setMediaAttribute (const char8* name, const FVariant& value, bool persistent) override;
	tresult getMediaAttribute (const char8* name, FVariant& value) override;
	tresult hasMediaAttribute (const char8* name) override { return hasAttribute (name) ? kResultOk : kResultFalse; }
	tresult removeMediaAttribute (const char8* name) override;
	tresult renameInPool (const char16* name, int32 mode) override { return 4; }
	void markRecorded () override { setFlag1 (); }
	void markCreated () override { setFlag4 (); }
	FUnknown* getMediaPool () override { return nullptr; }

protected:
	FPath* path = nullptr;
	uint32 descriptorFlags = 0;
	CmObject* pool = nullptr; ///< not counted
	String assetOID;
	double originTime = 0;
	int32 historyNumber = 0;

	/** The name from the path and the history number. */
	void updateName (bool notify);
};
