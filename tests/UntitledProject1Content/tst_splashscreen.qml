import QtQuick
import QtTest
import UntitledProject1
import UntitledProject1Content

Item {
    id: root
    width: 430
    height: 880

    SplashScreen {
        id: splash
    }

    TestCase {
        id: testCase
        name: "SplashScreen"
        when: windowShown

        function cleanup() {
            root.Window.window.showNormal()
            tryCompare(root.Window.window, "visibility", Window.Windowed)
        }

        function part(name) {
            const item = findChild(splash, name)
            verify(item, name + " not found")
            return item
        }

        function test_texts() {
            compare(splash.width, 430)
            compare(splash.height, 880)
            compare(part("titleText").text, "Mirevo加速器")
            compare(part("loadingText").text, "正在初始化Mirevo链路...")
            verify(part("noticeText").text.length > 0)
        }

        function test_subtitleIsTheServiceHostOfTheBuild() {
            const subtitle = part("subtitleText")
            compare(subtitle.text, BuildInfo.hostOf(BuildInfo.apiBaseUrl))
            verify(subtitle.text.length > 0)
            verify(BuildInfo.apiBaseUrl.indexOf(subtitle.text) > 0)
            verify(subtitle.text.indexOf("/") < 0 && subtitle.text.indexOf(":") < 0, subtitle.text)
            compare(subtitle.textFormat, Text.PlainText)
        }

        function test_hostOf_data() {
            return [
                { tag: "default service", url: "https://api.mirevo.app/api/v1/", host: "api.mirevo.app" },
                { tag: "local port", url: "http://127.0.0.1:8080/api/v1/", host: "127.0.0.1" },
                { tag: "credentials", url: "https://user:secret@host.example:443/x", host: "host.example" },
                { tag: "IPv6", url: "http://[::1]:8080/api/", host: "::1" },
                { tag: "query without path", url: "https://Host.Example?x=1", host: "Host.Example" },
                { tag: "no scheme", url: "service.example/api", host: "service.example" },
                { tag: "empty", url: "", host: "" }
            ]
        }

        function test_hostOf(data) {
            compare(BuildInfo.hostOf(data.url), data.host)
        }

        function test_particleFamilies_data() {
            return [
                { tag: "main stream", name: "mainStream", count: 15 },
                { tag: "secondary stream", name: "secondaryStream", count: 10 },
                { tag: "meteors", name: "meteors", count: 8 },
                { tag: "stars", name: "stars", count: 30 }
            ]
        }

        function test_particleFamilies(data) {
            const family = part(data.name)
            compare(family.count, data.count)
            verify(part("particleLayer").clip)
        }

        function test_mainStreamColour_data() {
            const rows = []
            for (let i = 0; i < 15; ++i)
                rows.push({ tag: "particle " + i, index: i, cyan: i % 3 === 0 })
            return rows
        }

        function test_mainStreamColour(data) {
            const particle = part("mainStream").itemAt(data.index)
            verify(Qt.colorEqual(particle.color, data.cyan ? Constants.primaryFree : "white"))
            compare(particle.width, 3)
        }

        function test_star_data() {
            return [
                { tag: "star 0", index: 0, x: 0, y: 0, size: 2 },
                { tag: "star 1", index: 1, x: 37, y: 73, size: 1 },
                { tag: "star 12", index: 12, x: 14, y: 876, size: 2 },
                { tag: "star 24", index: 24, x: 28, y: 872, size: 2 },
                { tag: "star 29", index: 29, x: 213, y: 357, size: 1 }
            ]
        }

        function test_star(data) {
            const star = part("stars").itemAt(data.index)
            compare(star.x, data.x)
            compare(star.y, data.y)
            compare(star.width, data.size)
            compare(star.height, data.size)
            compare(star.radius, data.size / 2)
        }

        // Hidden or minimised, nobody sees the splash: its animations stop and run again from the next show.
        function test_offScreenWindowStopsTheAnimations_data() {
            return [
                { tag: "hidden", away: "hide", visibility: Window.Hidden },
                { tag: "minimised", away: "showMinimized", visibility: Window.Minimized }
            ]
        }

        function test_offScreenWindowStopsTheAnimations(data) {
            const window = root.Window.window
            const animations = [part("sweepMotion"), part("loadingPulse"),
                                findChild(part("stars").itemAt(7), "twinkle")]
            verify(animations.every(animation => animation.running))
            window[data.away]()
            tryCompare(window, "visibility", data.visibility)
            compare(animations.filter(animation => animation.running).length, 0, "animations off screen")
            window.showNormal()
            tryCompare(window, "visibility", Window.Windowed)
            verify(animations.every(animation => animation.running))
        }

        function test_progressSweepRunsPastTheTrack() {
            const sweep = part("progressSweep")
            compare(sweep.width, 60)
            tryVerify(() => sweep.x < 0, 2000, "the sweep starts left of the track")
            tryVerify(() => sweep.x > 140, 2000, "the sweep ends right of the track")
        }
    }
}
