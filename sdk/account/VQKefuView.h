#pragma once
// VQKefuView: the static help page that tells the player how to reach
// customer service: follow the official account in the messaging app (a QR
// code and a mock-up of the app's search result), write to the chat number,
// or call the hotline. The user centre shows it under its customer-service
// tab. The page only lays out labels and images from the account bundle; a
// missing image leaves its image view empty. Touches stop at the page (it
// still scrolls). Main thread only.

#include "host/ui/ImageView.h"
#include "host/ui/ScrollView.h"

#include <memory>
#include <string>

// The customer-service contact data the page shows.
struct VQKefuContact {
    std::string accountId = "vqgame";
    std::string displayName = "VQ游戏";
    std::string description = "VQ游戏官方服务号，搜索微信号vqgame关注我们，第一时间获取活动和礼包。";
    std::string chatNumber = "800012345";
    std::string hotline = "400-012-3456";
};

class VQKefuView : public host::ui::ScrollView {
public:
    // The contact data pages made from now on show.
    static void setContact(const VQKefuContact& contact);
    static VQKefuContact contact();

    explicit VQKefuView(const host::ui::Rect& frame);

    // Builds the page (the constructor calls it).
    void loadSubviews();
    // The QR-code box and the search mock-up, each an image view with `frame`.
    std::shared_ptr<host::ui::ImageView> erweimakuangFrame(const host::ui::Rect& frame);
    std::shared_ptr<host::ui::ImageView> sousuokuangFrame(const host::ui::Rect& frame);

    void touchesBegan(const host::ui::Touches& touches) override;
    void touchesMoved(const host::ui::Touches& touches) override;
    void touchesEnded(const host::ui::Touches& touches) override;
    void touchesCancelled(const host::ui::Touches& touches) override;
};
