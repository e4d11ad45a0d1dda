/*
 * Writes a good picture, a damaged one and one named like a built-in sprite to a temporary folder,
 * loads the folder into the sprite table and checks ids, pixels and textures.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/render/png.h"
#include "platform/ui/sprites.h"

namespace {

using engine::ui::Sprites;

TEST(PictureSprites, PngFilesOfAFolderBecomeSpritesByNameAndADamagedOneIsLeftOut) {
    const auto dir = std::filesystem::temp_directory_path() / "carsmash_picture_folder_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::render::Image red(40, 20, {200, 10, 10, 255});
    ASSERT_TRUE(engine::render::WritePng((dir / "test_red_car.png").string(), red));
    std::ofstream(dir / "test_broken.png") << "not a png";
    engine::render::Image fake(8, 8, {0, 0, 0, 255});
    ASSERT_TRUE(engine::render::WritePng((dir / "coin.png").string(), fake));  // a drawn sprite keeps its picture
    // Looked up before the load, with the pixels copied, to compare against afterwards.
    const auto coin = Sprites::Find("coin");
    const auto coinPixels = Sprites::Picture(coin)->rgba;

    // Three files, one new sprite: the damaged file and the taken name are not counted.
    EXPECT_EQ(Sprites::LoadFolder(dir), 1);
    EXPECT_EQ(Sprites::LoadFolder(dir), 0);  // loading again adds nothing and keeps the ids
    const auto id = Sprites::Find("test_red_car");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Sprites::Find("test_broken"), 0u);
    // Width over height, 40 / 20.
    EXPECT_FLOAT_EQ(Sprites::Aspect(id), 2.0f);
    ASSERT_TRUE(Sprites::Picture(id));
    EXPECT_EQ(Sprites::Picture(id)->At(5, 5).r, 200);
    EXPECT_EQ(Sprites::ImageForTexture(Sprites::TextureOf(id).value), Sprites::Picture(id));
    EXPECT_EQ(Sprites::Find("coin"), coin);
    EXPECT_EQ(Sprites::Picture(coin)->rgba, coinPixels);
    std::filesystem::remove_all(dir);
}

}  // namespace
