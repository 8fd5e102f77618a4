#ifndef KIV_RESOURCE_H
#define KIV_RESOURCE_H

// Process-wide state and services of the editor; static members only.
class KivResource {
public:
    KivResource() = delete;
};

#endif
