// Parameter-structure files of plug-in modules ("KPX Parameter XML",
// extension "kpxxml"): which parameters a plug-in has with their IDs, labels,
// short names, states and defaults, how they group, which named value types
// they use, and the plug-in's categories. Parameter IDs are expressions over
// the variables groups define, and groups may instantiate templates.
//
// The file is read into a tree of KPXXmlNodes and walked back to a builder:
// a plug-in creates HostParamStructure by the IParamStructure ID, loads its
// module's file and builds with a builder of its own.
//
// The file comes from outside: a root other than the two names, malformed
// XML or nesting deeper than kMaxDepth fail the parse; a template that
// refers to itself (directly or through others) is not expanded again; a
// variable that refers to itself gives 0 with a warning; evaluations nest at
// most kMaxEvaluationDepth deep and a walk visits at most kMaxWalkSteps
// nodes, so no file can hang the reader or exhaust its stack.
//
// Threads: the thread the plug-in calls on; one structure is not for
// concurrent walks (the variables in scope belong to the walk).
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmobject.h"
#include "objects/cmvariant.h"

#include <memory>
#include <vector>

class FPath;
class FStream;
class KPXParamStructure;
class XmlTag;

class KPXValueRange : public CmObject
{
public:
	DECLARE_CMCLASS (KPXValueRange, CmObject)
	KPXValueRange () = default;
	KPXValueRange (const KPXValueRange& other) = default;

	String name;
	float minimum = -1.f;
	float maximum = -1.f;
	bool inclusive = false; ///< the maximum belongs to the range
};

/** Named value ranges over 0..1, for one value type. */
class KPXValueType : public CmObject, public Kpx::IValueType
{
public:
	DECLARE_CMCLASS (KPXValueType, CmObject)
	KPXValueType () = default;
	KPXValueType (const KPXValueType& other);

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	const char16* getName () override { return name.text16 (); }
	bool toString (char16* text, int32 capacity, float value) override;
	bool fromString (const char16* text, float& value) override;

	int32 countRanges () const { return (int32)ranges.size (); }
	const KPXValueRange& rangeAt (int32 index) const { return *ranges[index]; }

	String name;
	std::vector<IPtr<KPXValueRange>> ranges;
};

namespace KPXXmlNodes {

enum NodeType : int32
{
	kPlain = 0,
	kStructure = 1,
	kParam = 2,
	kGroup = 3,
	kTemplate = 4,
	kValueType = 5,
	kEntry = 6,
	kCategory = 7,
};

class Node : public CmObject, public Kpx::IXmlNode
{
public:
	DECLARE_ABSTRACT_CMCLASS (Node, CmObject)

	Node () = default;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	virtual bool isOfType (int32 type) const { return type == getType (); }
	virtual bool isOfKind (int32 type) const { return type == getType () || type == kPlain; }
	virtual int32 getType () const { return kPlain; }
	/** Reads "name" and what the node's element carries. */
	virtual void readAttributes (const ::XmlTag& tag);

	const char16* getName () override { return name.text16 (); }
	/** 1 for every name here. */
	tresult getAttribute (const char8* name, FVariant* value) override { return kResultFalse; }

	/** Appends a child (taking the reference) and becomes its parent. */
	void addChild (Node* child);
	int32 countChildren () const { return (int32)children.size (); }
	Node* childAt (int32 index) const { return children[index].get (); }
	Node* getParent () const { return parent; }
	const String& getNodeName () const { return name; }
	void setNodeName (const char8* text) { name.assign (text ? text : ""); }

protected:
	Node* parent = nullptr;
	std::vector<IPtr<Node>> children;
	String name;
};

class ParametersStructure : public Node
{
public:
	DECLARE_ABSTRACT_CMCLASS (ParametersStructure, Node)
	int32 getType () const override { return kStructure; }
};

/** A text ordered by length, longer first. */
class SortedString : public CmObject
{
public:
	DECLARE_CMCLASS (SortedString, CmObject)
	SortedString () = default;
	SortedString (const SortedString& other) = default;
	String text;
};

class Param : public Node
{
public:
	DECLARE_ABSTRACT_CMCLASS (Param, Node)
	int32 getType () const override { return kParam; }
	void readAttributes (const ::XmlTag& tag) override;
	/** "label", "shortName", "numStates" (2 for a switch) and "defaultValue". */
	tresult getAttribute (const char8* name, FVariant* value) override;

	/** A short name of at most maxLength characters (any length when
	 * negative); false when what fits is empty. */
	bool getShortName (String& out, int32 maxLength) const;

	String idText;
	String label;
	String shortName;
	std::vector<String> shortNames; ///< longest first
	String typeText;
	int32 kind = -1; ///< -1 none, 0 "switch", 1 a value type
	int32 numberOfStates = 0;
	float defaultValue = -1.f;
};

class GroupBase : public Node
{
public:
	DECLARE_ABSTRACT_CMCLASS (GroupBase, Node)
};

/** A variable a group defines: its value is an expression text. */
class Variable : public CmObject
{
public:
	DECLARE_CMCLASS (Variable, CmObject)
	Variable () = default;
	Variable (const Variable& other) = default;
	String name;
	CmVariant value; ///< the value text, 16-bit
	bool inEvaluation = false;
};

class Group : public GroupBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (Group, GroupBase)
	int32 getType () const override { return kGroup; }
	void readAttributes (const ::XmlTag& tag) override;

	String templateName;
	std::vector<IPtr<Variable>> variables;
};

class Template : public GroupBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (Template, GroupBase)
	int32 getType () const override { return kTemplate; }
};

class ValueType : public Node
{
public:
	DECLARE_ABSTRACT_CMCLASS (ValueType, Node)
	int32 getType () const override { return kValueType; }
	void readAttributes (const ::XmlTag& tag) override;

	String label;
	IPtr<KPXValueType> built; ///< made on first use
};

class ValueEntry : public Node
{
public:
	DECLARE_ABSTRACT_CMCLASS (ValueEntry, Node)
	int32 getType () const override { return kEntry; }
	void readAttributes (const ::XmlTag& tag) override;

	KPXValueRange range;
};

class Category : public Node
{
public:
	DECLARE_ABSTRACT_CMCLASS (Category, Node)
	int32 getType () const override { return kCategory; }
	void readAttributes (const ::XmlTag& tag) override;

	uint64 categories = 0;
};

/** The category bit of a word ("EQ" 0x10 ...), 0 for others. */
uint64 categoryBit (const ConstString& word);

} // namespace KPXXmlNodes

/** The walk's callback interface. */
class IKPXParamBuilder
{
public:
	virtual ~IKPXParamBuilder () = default;
	virtual void addParam (KPXXmlNodes::Param* param, int32 id, KPXXmlNodes::ValueType* valueType, int64 context) = 0;
	virtual int64 beginGroup (KPXXmlNodes::Group* group, KPXXmlNodes::Template* templ, int64 context) = 0;
	virtual void reportError (const char16* text) = 0;
};

/** A loaded structure file and its walk. */
class KPXParamStructure : public CmObject
{
public:
	DECLARE_CMCLASS (KPXParamStructure, CmObject)

	static constexpr int32 kMaxDepth = 128;
	static constexpr int32 kMaxEvaluationDepth = 64;
	static constexpr int32 kMaxWalkSteps = 1 << 20;

	KPXParamStructure ();
	KPXParamStructure (const KPXParamStructure& other);
	~KPXParamStructure () override;

	/** Reads the XML; false (and the error text set) when no root came out. */
	bool parse (FStream* stream);
	/** Opens, parses and closes the file; false when it cannot be opened. */
	bool load (const FPath& path);
	/** Walks the root's children to the builder. */
	void build (IKPXParamBuilder& builder, int64 context);

	KPXXmlNodes::Node* getRoot () const { return root.get (); }
	const String& getErrorText () const { return errorText; }
	bool wasFound () const { return found; }

	/** Depth-first, document order, below start (the root when null). */
	KPXXmlNodes::Node* findNode (int32 type, const char16* name = nullptr, KPXXmlNodes::Node* start = nullptr) const;
	KPXXmlNodes::ValueType* findValueType (const char16* name) const;
	KPXXmlNodes::Template* findTemplate (const char16* name) const;
	/** The categories of the first category element. */
	uint64 getCategories () const;
	/** The value type of a node, built on first use. */
	KPXValueType* valueTypeOf (KPXXmlNodes::ValueType& node);
	/** The parameter ID of an "id" text in the variables now in scope. */
	int32 evaluateId (const ConstString& text);
	/** A variable's value (integer 0 when unknown or self-referring). */
	CmVariant evaluateVariable (const ConstString& name);
	KPXXmlNodes::Variable* findVariable (const ConstString& name) const;
	/** The variables in scope, for tests: outer groups first. */
	void pushVariables (KPXXmlNodes::Group& group);
	void popVariables (KPXXmlNodes::Group& group);

private:
	void walk (KPXXmlNodes::Node& node, int64 context);
	CmVariant evaluateText (const ConstString& text);

	IPtr<KPXXmlNodes::Node> root;
	std::vector<KPXXmlNodes::Variable*> scope;
	std::vector<KPXXmlNodes::Template*> expanding; ///< templates being walked, for cycles
	String errorText;
	IKPXParamBuilder* builder = nullptr;
	bool found = false;
	int32 evaluationDepth = 0;
	int32 steps = 0;
};

/** The host's service behind IParamStructure, made by that ID. */
class HostParamStructure : public CmObject, public Kpx::IParamStructure
{
public:
	DECLARE_ABSTRACT_CMCLASS (HostParamStructure, CmObject)

	HostParamStructure () = default;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	tresult load (FUnknown* path, Kpx::TBool isBundle) override;
	tresult build (Kpx::IParamStructureBuilder* builder, int64 context) override;

	KPXParamStructure* getStructure () const { return structure.get (); }

	/** The walk's builder over a plug-in's builder. */
	class Builder : public IKPXParamBuilder
	{
	public:
		Builder (KPXParamStructure& structure, Kpx::IParamStructureBuilder& target)
		: structure (structure), target (target)
		{
		}
		void addParam (KPXXmlNodes::Param* param, int32 id, KPXXmlNodes::ValueType* valueType,
		               int64 context) override;
		int64 beginGroup (KPXXmlNodes::Group* group, KPXXmlNodes::Template* templ, int64 context) override;
		void reportError (const char16* text) override {}

	private:
		KPXParamStructure& structure;
		Kpx::IParamStructureBuilder& target;
	};

private:
	IPtr<KPXParamStructure> structure;
};

/** The file type of parameter-structure files. */
class FFileType;
const FFileType& paramStructureFileType ();
