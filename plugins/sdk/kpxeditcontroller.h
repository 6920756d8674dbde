// The controller-side bases of our own plug-ins: EditController answers the
// host's parameter questions from its parameter container and relays its
// edits to the host's component handler; EditControllerEx1 adds units and
// program lists (Unit, ProgramList, ProgramListWithPitchNames).
//
// Threads: no locks; the host serialises calls to one controller. Program
// list changes are announced through the update handler at once, on the
// calling thread.
#pragma once

#include "plugins/sdk/kpxcomponent.h"
#include "plugins/sdk/kpxparameter.h"

#include <map>
#include <string>
#include <vector>

namespace Kpx {

class EditController : public ComponentBase, public IEditController, public IEditController2
{
public:
	DECLARE_FCLASS (EditController, ComponentBase)

	EditController ();
	~EditController () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	KPX_FOBJECT_FUNKNOWN

	tresult initialize (FUnknown* context) override { return ComponentBase::initialize (context); }
	/** Parameters, handlers, context and peer go, in that order. */
	tresult terminate () override;

	tresult setComponentState (IBStream* state) override { return kNotImplemented; }
	tresult setState (IBStream* state) override { return kNotImplemented; }
	tresult getState (IBStream* state) override { return kNotImplemented; }
	int32 getParameterCount () override { return parameters.getParameterCount (); }
	tresult getParameterInfo (int32 index, ParameterInfo& info) override;
	tresult getParamStringByValue (ParamID id, double normalized, String128 text) override;
	tresult getParamValueByString (ParamID id, const char16* text, double& normalized) override;
	double normalizedParamToPlain (ParamID id, double normalized) override;
	double plainParamToNormalized (ParamID id, double plain) override;
	double getParamNormalized (ParamID id) override;
	tresult setParamNormalized (ParamID id, double normalized) override;
	tresult setComponentHandler (IComponentHandler* handler) override;
	IPlugView* createView (const char8* name) override { return nullptr; }

	tresult setKnobMode (int32 mode) override;
	tresult openHelp (TBool onlyCheck) override { return kResultFalse; }
	tresult openAboutBox (TBool onlyCheck) override { return kResultFalse; }

	virtual tresult beginEdit (ParamID id);
	virtual tresult performEdit (ParamID id, double normalized);
	virtual tresult endEdit (ParamID id);
	virtual tresult startGroupEdit ();
	virtual tresult finishGroupEdit ();
	virtual void editorDestroyed (IPlugView* view) {}
	virtual void editorAttached (IPlugView* view) {}
	virtual void editorRemoved (IPlugView* view) {}
	virtual Parameter* getParameterObject (ParamID id) { return parameters.getParameter (id); }
	virtual tresult getParameterInfoByTag (ParamID id, ParameterInfo& info);
	virtual tresult setDirty (TBool state);
	virtual tresult requestOpenEditor (const char8* name);

	IComponentHandler* getComponentHandler () const { return componentHandler.get (); }
	ParameterContainer& getParameters () { return parameters; }

	/** The knob mode all controllers share. */
	static int32 getKnobMode ();

protected:
	IPtr<IComponentHandler> componentHandler;
	IPtr<IComponentHandler2> componentHandler2;
	ParameterContainer parameters;
};

class Unit : public FObject
{
public:
	DECLARE_FCLASS (Unit, FObject)

	explicit Unit (const UnitInfo& info) : info (info) {}
	Unit (const char16* name, int32 unitId, int32 parentUnitId = -1, int32 programListId = -1);

	void setName (const char16* name);
	const UnitInfo& getInfo () const { return info; }

private:
	UnitInfo info;
};

class ProgramList : public FObject
{
public:
	DECLARE_FCLASS (ProgramList, FObject)

	ProgramList (const char16* name, int32 listId, int32 unitId);
	/** Info, unit and names; no program attributes, no parameter. */
	ProgramList (const ProgramList& other);

	virtual tresult getProgramName (int32 index, String128 name);
	virtual tresult setProgramName (int32 index, const char16* name);
	virtual tresult getProgramInfo (int32 index, const char8* attributeId, String128 value);
	virtual tresult hasPitchNames (int32 index) { return kResultFalse; }
	virtual tresult getPitchName (int32 index, int16 pitch, String128 name) { return kResultFalse; }
	/** The new program's index, -1 when it could not be added. */
	virtual int32 addProgram (const char16* name);
	virtual bool setProgramInfo (int32 index, const char8* attributeId, const char16* value);
	/** A list parameter of the programs, made on the first call (the
	 * caller hands it on to the controller's parameters). */
	virtual Parameter* getParameter ();

	const ProgramListInfo& getInfo () const { return info; }
	int32 getUnitId () const { return unitId; }
	int32 countPrograms () const { return (int32)programNames.size (); }

protected:
	ProgramListInfo info;
	int32 unitId;
	std::vector<std::u16string> programNames;
	std::vector<std::map<std::string, std::u16string>> programInfos;
	StringListParameter* parameter = nullptr;
};

class ProgramListWithPitchNames : public ProgramList
{
public:
	DECLARE_FCLASS (ProgramListWithPitchNames, ProgramList)

	using ProgramList::ProgramList;

	tresult hasPitchNames (int32 index) override;
	tresult getPitchName (int32 index, int16 pitch, String128 name) override;
	int32 addProgram (const char16* name) override;
	/** Tells the list's dependents on success. */
	bool setPitchName (int32 index, int16 pitch, const char16* name);
	bool removePitchName (int32 index, int16 pitch);

private:
	std::vector<std::map<int16, std::u16string>> pitchNames;
};

class EditControllerEx1 : public EditController, public IUnitInfo
{
public:
	DECLARE_FCLASS (EditControllerEx1, EditController)

	/** Makes sure the update handler exists (program list changes need it). */
	EditControllerEx1 ();
	~EditControllerEx1 () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	KPX_FOBJECT_FUNKNOWN

	/** A program list changed: the host hears of it. */
	void update (FUnknown* changed, int32 message) override;

	int32 getUnitCount () override { return (int32)units.size (); }
	tresult getUnitInfo (int32 index, UnitInfo& info) override;
	int32 getProgramListCount () override { return (int32)programLists.size (); }
	tresult getProgramListInfo (int32 index, ProgramListInfo& info) override;
	tresult getProgramName (int32 listId, int32 programIndex, String128 name) override;
	tresult getProgramInfo (int32 listId, int32 programIndex, const char8* attributeId, String128 value) override;
	tresult hasProgramPitchNames (int32 listId, int32 programIndex) override;
	tresult getProgramPitchName (int32 listId, int32 programIndex, int16 pitch, String128 name) override;
	virtual tresult setProgramName (int32 listId, int32 programIndex, const char16* name);
	int32 getSelectedUnit () override { return selectedUnit; }
	tresult selectUnit (int32 unitId) override;
	tresult getUnitByBus (int32 mediaType, int32 direction, int32 busIndex, int32 channel, int32& unitId) override
	{
		return kResultFalse;
	}
	tresult setUnitProgramData (int32 listOrUnitId, int32 programIndex, IBStream* data) override
	{
		return kResultFalse;
	}
	virtual tresult notifyUnitSelection ();

	/** Takes over the reference. */
	bool addUnit (Unit* unit);
	/** Takes over the reference; false (and released) for a known ID. */
	bool addProgramList (ProgramList* list);
	ProgramList* getProgramList (int32 listId) const;
	tresult notifyProgramListChange (int32 listId, int32 programIndex);

protected:
	std::vector<IPtr<Unit>> units;
	std::vector<IPtr<ProgramList>> programLists; ///< in insertion order
	int32 selectedUnit = 0;
};

} // namespace Kpx
