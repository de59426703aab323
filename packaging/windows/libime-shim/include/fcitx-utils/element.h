// Stand-in for fcitx5-utils' element.h, which has no Windows build: the graph node libime's segment graph is
// made of (edges to children and parents, kept in both nodes, taken away when a node goes).
#ifndef CWX_LIBIME_SHIM_ELEMENT_H
#define CWX_LIBIME_SHIM_ELEMENT_H

#include <algorithm>
#include <list>

namespace fcitx {

class Element {
public:
    Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element()
    {
        while (!childs_.empty()) removeChild(childs_.front());
        while (!parents_.empty()) parents_.front()->removeChild(this);
    }

    bool isChild(const Element* element) const
    {
        return std::find(childs_.begin(), childs_.end(), element) != childs_.end();
    }
    bool isParent(const Element* element) const
    {
        return std::find(parents_.begin(), parents_.end(), element) != parents_.end();
    }

protected:
    const std::list<Element*>& parents() const { return parents_; }
    const std::list<Element*>& childs() const { return childs_; }

    void addChild(Element* child)
    {
        if (isChild(child)) return;
        childs_.push_back(child);
        child->parents_.push_back(this);
    }
    void addParent(Element* parent) { parent->addChild(this); }
    void removeChild(Element* child)
    {
        childs_.remove(child);
        child->parents_.remove(this);
    }
    void removeParent(Element* parent) { parent->removeChild(this); }

private:
    std::list<Element*> parents_;
    std::list<Element*> childs_;
};

}  // namespace fcitx

#endif
