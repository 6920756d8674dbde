// A host skin view node shown to a plug-in (IViewNode): its name, title,
// tooltip, attributes and "property" children, for a plug-in asked to build
// a custom view for the node. FViewNodeWrapper is a counted heap object
// with its own count; the node must outlive it, so a plug-in uses it only
// during the call it was handed in. Texts it answers stay valid until the
// wrapper's next request of the same kind or its release. Main thread.
#pragma once

#include "core/fstring.h"
#include "core/funknown.h"

#include <atomic>
#include <string>

class FViewNode;

class IViewNode : public FUnknown
{
public:
	virtual const char16* getName () = 0;
	virtual const char16* getTitle () = 0;
	virtual const char16* getTooltip () = 0;
	/** The attribute as the node writes it: "" when empty, null when absent. */
	virtual const char8* getAttribute (const char8* name) = 0;
	/** Read as the skin reads integers; the default when absent or empty. */
	virtual int32 getAttributeInt (const char8* name, int32 defaultValue) = 0;
	virtual int32 countProperties () = 0;
	/** Null past the end. */
	virtual const char8* getPropertyName (int32 index) = 0;
	virtual const char8* getPropertyValueAt (int32 index) = 0;
	/** The first property of the name; null when absent. */
	virtual const char8* getProperty (const char8* name) = 0;
	/** Decimal (leading digits); the default when absent. */
	virtual int32 getPropertyInt (const char8* name, int32 defaultValue) = 0;
	/** True for "true" or a value that converts to 1; the default when absent. */
	virtual bool getPropertyBool (const char8* name, bool defaultValue) = 0;

	static constexpr FUID iid{0xA06AB933, 0xE27C4279, 0xA90D7BCB, 0x0CB10074};

protected:
	~IViewNode () = default;
};

class FViewNodeWrapper : public IViewNode
{
public:
	/** Count 1; the node is borrowed. */
	explicit FViewNodeWrapper (FViewNode* node);
	FViewNodeWrapper (const FViewNodeWrapper&) = delete;
	FViewNodeWrapper& operator= (const FViewNodeWrapper&) = delete;
	virtual ~FViewNodeWrapper () = default;

	/** FUnknown and IViewNode only. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override;
	/** Deletes the wrapper at 0. */
	uint32 release () override;

	const char16* getName () override;
	const char16* getTitle () override;
	const char16* getTooltip () override;
	const char8* getAttribute (const char8* name) override;
	int32 getAttributeInt (const char8* name, int32 defaultValue) override;
	int32 countProperties () override;
	const char8* getPropertyName (int32 index) override;
	const char8* getPropertyValueAt (int32 index) override;
	const char8* getProperty (const char8* name) override;
	int32 getPropertyInt (const char8* name, int32 defaultValue) override;
	bool getPropertyBool (const char8* name, bool defaultValue) override;

private:
	std::atomic<int32> count {1};
	FViewNode* node;
	String name, title, tooltip; // the last texts answered
	std::string attribute;

	class FTagNode* propertyAt (int32 index) const;
};
