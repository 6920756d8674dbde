// The plug-in information manager: what the host learned about each plug-in
// class (latency, buses and arrangements, side-chain inputs, sample sizes,
// whether it may be processed ahead of time), how many instances of each
// class exist (loaded, and unloaded with their state kept), the global
// delegates handed to every new hosted processor, and the editor-open guard
// that holds back requests to open plug-in editors while a project opens or
// a plug-in is set up. The list lives in memory for the run only.
//
// Threads: the main thread; no locks.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include "framework/preferences/iplugininfoinformer.h"

#include "core/fobject.h"
#include "core/fstring.h"
#include "core/fuid.h"
#include "core/iptr.h"
#include "objects/cmobject.h"

#include <vector>

class FComponentDescription;
class FMessenger;
class UValue;

/** Something that opens a plug-in editor when asked (the hosted processor). */
class IOpenPluginEditor : public FUnknown
{
public:
	virtual tresult openEditor () = 0;
	static constexpr FUID iid {0x45D865B5, 0x4D094C93, 0xA47A048C, 0xBD7E11E3};

protected:
	~IOpenPluginEditor () = default;
};

/** What is known of one plug-in class. */
class KpxPlugInfo : public CmObject
{
public:
	DECLARE_CMCLASS (KpxPlugInfo, CmObject)

	enum Flags : int32
	{
		kSample32 = 0x01,
		kSample64 = 0x02,
		kInstrument = 0x04,
		kGathered = 0x08,     ///< read from a live instance
		kNeverPrefetch = 0x10, ///< "DSPBased", "External" or "OnlyOfflineProcess"
		kPrefetchOff = 0x20,  ///< the user switched prefetching off
	};

	KpxPlugInfo () = default;
	KpxPlugInfo (const KpxPlugInfo& other) = default;
	/** Class ID and the category bits of the description. */
	explicit KpxPlugInfo (const FComponentDescription& description);

	/** Latency, sample sizes, arrangements, bus counts and side chains of
	 * a live processor; sets kGathered. */
	void fillFrom (Kpx::IAudioProcessor& processor);
	/** "" before the information was gathered; "Multi (%d)", the output
	 * arrangement's name, or "in / out" ("-" for no speakers). */
	void getIoText (String& text) const;

	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	int32 latency = 0;
	int32 sideChainInputs = 0;
	int32 flags = 0;
	int64 inputArrangement = 0;
	int64 outputArrangement = 0;
	int32 inputBuses = 0;
	int32 outputBuses = 0;
	FUID classId;
};

/** A further interface handed to every new hosted processor (of one class,
 * or of all with an all-zero class ID). */
struct KpxGlobalDelegate
{
	FUID classId;
	FUID interfaceId;
	IPtr<FUnknown> object;
};

/** The informer of the KPX3 plug-in list (the window parts): the columns
 * "Latency", "I/O" and "Prefetchable" (the window's vendor and contact
 * columns hidden), the usage of a class in the mixer, the buttons "KPX 2.x
 * Plug-in Paths" ('Kpx2', only with the older generation's service) and
 * "Update Plug-in Information" ('ScPI'), and the export's "latency" and
 * "IO" attributes. */
class KpxPlugInfoManager : public CmObject, public IPlugInfoInformer
{
public:
	DECLARE_CMCLASS (KpxPlugInfoManager, CmObject)

	/** The informer's columns, numbered from 0. */
	enum InformerColumns : int32
	{
		kLatencyColumn = 0,
		kIoColumn,
		kPrefetchColumn,
	};
	/** The buttons' tags. */
	static constexpr int32 kPathsButtonTag = 0x4B707832;  ///< 'Kpx2'
	static constexpr int32 kUpdateButtonTag = 0x53635049; ///< 'ScPI'

	/** The process-wide manager, made on first request when create is set;
	 * null once the singletons were released at exit. */
	static KpxPlugInfoManager* instance (bool create = true);

	KpxPlugInfoManager () = default;
	KpxPlugInfoManager (const KpxPlugInfoManager& other) = default;

	/** The class's record (a reference for the caller), or null. */
	KpxPlugInfo* getInfo (const FComponentDescription* description);
	/** The plug-in component hands each instance it initialised. */
	void updateFromInstance (Kpx::IAudioProcessor* processor, const FUID& classId);
	/** Instances counted by description; the current count after the change. */
	int32 addLoadedInstance (FComponentDescription* description, FUnknown* processor = nullptr);
	int32 removeLoadedInstance (FComponentDescription* description);
	int32 addUnloadedInstance (FComponentDescription* description);
	int32 removeUnloadedInstance (FComponentDescription* description);
	int32 countInstances (const FComponentDescription* description) const;
	int32 totalLoadedInstances (const FComponentDescription* description) const;
	int32 totalUnloadedInstances (const FComponentDescription* description) const;
	/** A record exists and the user did not switch prefetching off. */
	bool isPrefetchEnabled (const FUID& classId) const;
	/** The class is never prefetched; true without a record. */
	bool cannotPrefetch (const FUID& classId) const;
	/** The user's prefetch switch of the class: toggles it unless the class
	 * is never prefetched and posts "UserPluginPrefetchableChange" with
	 * "countPluginInstances" to the message target; true when it changed. */
	bool togglePrefetch (const FComponentDescription* description);
	void setMessageTarget (CmObject* target) { messageTarget = target; }

	/** Opens at once, or queues the opener while opening is suspended. */
	void requestOpenEditor (IOpenPluginEditor* opener);
	bool isEditorOpeningSuspended () const { return suspended; }
	void setEditorOpeningSuspended (bool flag);

	/** Adds nothing: a preset of another class is never taken. */
	int32 collectCompatibleClassIds (const FUID& classId, std::vector<FUID>& list) const { return (int32)list.size (); }
	bool addGlobalDelegate (const FUID& classId, const FUID& interfaceId, FUnknown* object);
	bool removeGlobalDelegate (const FUID& classId, const FUID& interfaceId);
	/** The delegates a new processor of the class receives. */
	void collectDelegates (const FUID& classId, std::vector<const KpxGlobalDelegate*>& out) const;

	/** Scans the plug-in folders for modules and then drops every
	 * missing-plug-in placeholder a real class now shadows; the number of
	 * modules accepted. */
	int32 rescanModules ();

	/** Gathers the information of every record that has none yet from a
	 * live instance made for it (initialised, asked, terminated). */
	void updateAllInformation ();

	// ---- IPlugInfoInformer ----
	int32 countInstances (const FComponentDescription* description) override
	{
		return static_cast<const KpxPlugInfoManager*> (this)->countInstances (description);
	}
	/** 'Channel "%s" - Ins. %d', 'Channel "%s" - Panner', 'Channel "%s" -
	 * Send Panner %d' (spatial classes) and "Synth Slot %d" (instruments)
	 * of the mixer device; nothing without one. */
	void collectInstances (const FComponentDescription* description, std::vector<String>& names) override;
	/** rescanModules. */
	void refresh () override { rescanModules (); }
	void addColumns (UColumnList& columns) override;
	void drawCell (UDrawPort& port, const URect& cell, const FComponentDescription* description, int32 column,
	               UMatrixView* view) override;
	/** The prefetch column toggles the user's prefetch switch. */
	bool cellClicked (UView* view, const FComponentDescription* description, int32 column, bool flag) override;
	/** The row of the two buttons (the caller's reference). */
	UView* getHeaderView () override;
	void writeExportAttributes (String& out, const FComponentDescription* description) override;
	int32 compare (const FComponentDescription* a, const FComponentDescription* b, int32 column,
	               bool descending) override;
	/** The text of the informer's cell: the latency, the I/O text, and
	 * "No" (never prefetched), "-" (switched off) or "" (a tick) for the
	 * prefetch column; false without a record. */
	bool getCellText (const FComponentDescription* description, int32 column, String& text) override;
	/** The buttons: 'Kpx2' runs the older generation's path window, 'ScPI'
	 * updateAllInformation. */
	void updateFrom (CmObject* sender, int32 message) override;
	UValue* getButtonValue (int32 tag) const;

	int32 countInfos () const { return (int32)infos.size (); }
	KpxPlugInfo* infoAt (int32 index) const { return infos[(size_t)index].get (); }

private:
	struct Counter
	{
		FComponentDescription* description;
		int32 current;
		int32 total;
	};
	KpxPlugInfo* findInfo (const FUID& classId) const;
	static int32 addTo (std::vector<Counter>& counters, FComponentDescription* description);
	static int32 removeFrom (std::vector<Counter>& counters, FComponentDescription* description);
	static const Counter* findIn (const std::vector<Counter>& counters, const FComponentDescription* description);

	std::vector<IPtr<KpxPlugInfo>> infos;
	std::vector<Counter> loaded;
	std::vector<Counter> unloaded;
	std::vector<IPtr<IOpenPluginEditor>> pendingOpeners;
	std::vector<KpxGlobalDelegate> delegates;
	CmObject* messageTarget = nullptr;
	bool suspended = false;
	IPtr<UValue> pathsButton;
	IPtr<UValue> updateButton;
};

/** Holds back editor openings while it lives; nested guards release the
 * queue when the outermost ends. */
class KpxPlugOpenEditorGuard
{
public:
	KpxPlugOpenEditorGuard ();
	virtual ~KpxPlugOpenEditorGuard ();
	KpxPlugOpenEditorGuard (const KpxPlugOpenEditorGuard&) = delete;
	KpxPlugOpenEditorGuard& operator= (const KpxPlugOpenEditorGuard&) = delete;

private:
	bool wasSuspended = false;
};
