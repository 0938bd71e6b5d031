<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<TS version="2.1" language="zh_CN">
<context>
    <name>BoxAction</name>
    <message>
        <source>%1 does not exist.</source>
        <translation>%1 不存在。</translation>
    </message>
    <message>
        <source>%1 is not a box: boxes are the folders in %2.</source>
        <translation>%1 不是保护箱：保护箱是 %2 中的文件夹。</translation>
    </message>
    <message>
        <source>%1 is not a box: no box is kept there.</source>
        <translation>%1 不是保护箱：该位置没有保护箱。</translation>
    </message>
    <message>
        <source>Box &quot;%1&quot; is not encrypted: it has no lock.</source>
        <translation>保护箱“%1”未加密，无需解锁。</translation>
    </message>
    <message>
        <source>Box &quot;%1&quot; is already unlocked.</source>
        <translation>保护箱“%1”已解锁。</translation>
    </message>
    <message>
        <source>Box &quot;%1&quot; is not encrypted: it cannot be locked.</source>
        <translation>保护箱“%1”未加密，无法锁定。</translation>
    </message>
    <message>
        <source>Box &quot;%1&quot; is already locked.</source>
        <translation>保护箱“%1”已锁定。</translation>
    </message>
    <message>
        <source>Box &quot;%1&quot; is not encrypted: it has no password.</source>
        <translation>保护箱“%1”未加密，没有密码。</translation>
    </message>
    <message>
        <source>The operation is not available.</source>
        <translation>该操作不可用。</translation>
    </message>
    <message>
        <source>Done, but open Safedesk windows could not be told (/tmp/box-watcher).</source>
        <translation>操作已完成，但无法通知已打开的 Safedesk 窗口（/tmp/box-watcher）。</translation>
    </message>
    <message>
        <source>Unlocking box &quot;%1&quot; failed (error %2).</source>
        <translation>解锁保护箱“%1”失败（错误 %2）。</translation>
    </message>
    <message>
        <source>Locking box &quot;%1&quot; failed.</source>
        <translation>锁定保护箱“%1”失败。</translation>
    </message>
    <message>
        <source>Deleting box &quot;%1&quot; failed (error %2).</source>
        <translation>删除保护箱“%1”失败（错误 %2）。</translation>
    </message>
    <message>
        <source>Renaming box &quot;%1&quot; to &quot;%2&quot; failed (error %3).</source>
        <translation>将保护箱“%1”重命名为“%2”失败（错误 %3）。</translation>
    </message>
    <message>
        <source>The operation failed (error %1).</source>
        <translation>操作失败（错误 %1）。</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>New name of box &quot;%1&quot;:</source>
        <translation>保护箱“%1”的新名称：</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a valid box name: use letters, digits, &quot;_&quot; or Chinese characters, at most 20.</source>
        <translation>“%1”不是有效的保护箱名称：请使用字母、数字、“_”或汉字，最多 20 个字符。</translation>
    </message>
    <message>
        <source>Box &quot;%1&quot; already has that name.</source>
        <translation>保护箱“%1”已是该名称。</translation>
    </message>
    <message>
        <source>A box named &quot;%1&quot; exists already.</source>
        <translation>名为“%1”的保护箱已存在。</translation>
    </message>
    <message>
        <source>%1 is not the box folder %2.</source>
        <translation>%1 不是保护箱文件夹 %2。</translation>
    </message>
    <message>
        <source>No graphical session to show the dialogs in (DISPLAY is not set).</source>
        <translation>没有可显示对话框的图形会话（未设置 DISPLAY）。</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>BoxCreateDialog</name>
    <message>
        <source>Create</source>
        <translation>新建保护箱</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Confirm </source>
        <translation>确认密码</translation>
    </message>
    <message>
        <source>Passwd level</source>
        <translation>密码强度</translation>
    </message>
    <message>
        <source>Name          </source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Encrypt       </source>
        <translation>加密</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
    <message>
        <source> (O)</source>
        <translation>(O)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source> (C)</source>
        <translation>(C)</translation>
    </message>
    <message>
        <source>Box name cannot be empty</source>
        <translation>保护箱名称不能为空</translation>
    </message>
    <message>
        <source>Box name has been exit</source>
        <translation>保护箱名称已存在</translation>
    </message>
    <message>
        <source>Create box is failed</source>
        <translation>保护箱创建失败</translation>
    </message>
    <message>
        <source>Password cannot be empty</source>
        <translation>密码不能为空</translation>
    </message>
    <message>
        <source>Password length can not be less than 6</source>
        <translation>密码长度不能少于 6 位</translation>
    </message>
    <message>
        <source>Confirm password cannot be empty</source>
        <translation>确认密码不能为空</translation>
    </message>
    <message>
        <source>Password is not same as verify password</source>
        <translation>两次输入的密码不一致</translation>
    </message>
    <message>
        <source>Create globalKey failed</source>
        <translation>全局密钥创建失败</translation>
    </message>
</context>
<context>
    <name>BoxPasswdSetting</name>
    <message>
        <source>Password setting</source>
        <translation>密码设置</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Confirm     </source>
        <translation>确认密码</translation>
    </message>
    <message>
        <source>Password level</source>
        <translation>密码强度</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>New Password</source>
        <translation>新密码</translation>
    </message>
    <message>
        <source>Please import the secret key file</source>
        <translation>请导入密钥文件</translation>
    </message>
    <message>
        <source>Secret key</source>
        <translation>密钥</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
    <message>
        <source> (O)</source>
        <translation>(O)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source> (C)</source>
        <translation>(C)</translation>
    </message>
    <message>
        <source>chose your file </source>
        <translation>选择文件</translation>
    </message>
    <message>
        <source>text file (*.txt)</source>
        <translation>文本文件 (*.txt)</translation>
    </message>
    <message>
        <source>all files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
    <message>
        <source>Look in:</source>
        <translation>查找范围：</translation>
    </message>
    <message>
        <source>FileName(N):</source>
        <translation>文件名(N)：</translation>
    </message>
    <message>
        <source>FileType:</source>
        <translation>文件类型：</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Password can not be empty</source>
        <translation>密码不能为空</translation>
    </message>
    <message>
        <source>Box umount failed</source>
        <translation>保护箱锁定失败</translation>
    </message>
    <message>
        <source>Password is error</source>
        <translation>密码错误</translation>
    </message>
    <message>
        <source>New password can not be empty</source>
        <translation>新密码不能为空</translation>
    </message>
    <message>
        <source>New password length cannot less than 6</source>
        <translation>新密码长度不能少于 6 位</translation>
    </message>
    <message>
        <source>Verify password length cannot be empty</source>
        <translation>确认密码不能为空</translation>
    </message>
    <message>
        <source>Verify password is not same as new password</source>
        <translation>确认密码与新密码不一致</translation>
    </message>
    <message>
        <source>New password cannot be same as old password</source>
        <translation>新密码不能与旧密码相同</translation>
    </message>
    <message>
        <source>Password setting is failed</source>
        <translation>密码设置失败</translation>
    </message>
    <message>
        <source>Mount is failed</source>
        <translation>保护箱解锁失败</translation>
    </message>
    <message>
        <source>The secret key file path can not be empty</source>
        <translation>密钥文件路径不能为空</translation>
    </message>
    <message>
        <source>The secret key file is not exit</source>
        <translation>密钥文件不存在</translation>
    </message>
    <message>
        <source>The secret key file is unreadable</source>
        <translation>无法读取密钥文件</translation>
    </message>
    <message>
        <source>The secret key file is wrong</source>
        <translation>密钥文件错误</translation>
    </message>
    <message>
        <source>New password cannot be empty</source>
        <translation>新密码不能为空</translation>
    </message>
    <message>
        <source>Set password by secret key file failed</source>
        <translation>通过密钥文件设置密码失败</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Password setting is successful!</source>
        <translation>密码设置成功！</translation>
    </message>
</context>
<context>
    <name>BoxRenameDialog</name>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>New Name</source>
        <translation>新名称</translation>
    </message>
    <message>
        <source>Box name cannot be empty</source>
        <translation>保护箱名称不能为空</translation>
    </message>
    <message>
        <source>The new name cannot be the same as the original name</source>
        <translation>新名称不能与原名称相同</translation>
    </message>
    <message>
        <source>Dazi Dade already exists</source>
        <translation>同名保护箱已存在</translation>
    </message>
    <message>
        <source>Password can not be empty</source>
        <translation>密码不能为空</translation>
    </message>
    <message>
        <source>Box umount failed</source>
        <translation>保护箱锁定失败</translation>
    </message>
    <message>
        <source>Password is error</source>
        <translation>密码错误</translation>
    </message>
    <message>
        <source>File safe rename failed</source>
        <translation>文件保护箱重命名失败</translation>
    </message>
    <message>
        <source>Mount is failed</source>
        <translation>保护箱解锁失败</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
    <message>
        <source> (O)</source>
        <translation>(O)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source> (C)</source>
        <translation>(C)</translation>
    </message>
</context>
<context>
    <name>BoxUnreadableNotice</name>
    <message>
        <source>Dazi Dade &quot;%1&quot; can not be read</source>
        <translation>无法读取保护箱“%1”</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>CTitleBar</name>
    <message>
        <source>Return</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>菜单</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>FirstCreatBoxMessageBox</name>
    <message>
        <source>question</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Please keep the key file properly. If you forget the password, you can use the key file to retrieve the password</source>
        <translation>请妥善保管密钥文件。忘记密码时，可以用密钥文件找回密码</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>critical</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Disallowed special characters</source>
        <translation>不允许使用特殊字符</translation>
    </message>
    <message>
        <source>save path failed</source>
        <translation>保存路径无效</translation>
    </message>
    <message>
        <source>The key file could not be written</source>
        <translation>无法写入密钥文件</translation>
    </message>
</context>
<context>
    <name>KeyFileDialog</name>
    <message>
        <source>save key file</source>
        <translation>保存密钥文件</translation>
    </message>
    <message>
        <source>FileName(N):</source>
        <translation>文件名(N)：</translation>
    </message>
    <message>
        <source>FileType:</source>
        <translation>文件类型：</translation>
    </message>
    <message>
        <source>Save(S)</source>
        <translation>保存(S)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>key file(*.txt)</source>
        <translation>密钥文件(*.txt)</translation>
    </message>
</context>
<context>
    <name>ModuleSwitchButton</name>
    <message>
        <source>Set by password</source>
        <translation>使用密码设置</translation>
    </message>
    <message>
        <source>Set by secret key</source>
        <translation>使用密钥设置</translation>
    </message>
</context>
<context>
    <name>PamAuthenticDialog</name>
    <message>
        <source>Authentication</source>
        <translation>身份认证</translation>
    </message>
    <message>
        <source>Biometric authentication</source>
        <translation>生物识别认证</translation>
    </message>
    <message>
        <source>User authentication is required to perform this operation</source>
        <translation>执行此操作需要进行用户认证</translation>
    </message>
    <message>
        <source>Enter the user password to allow this operation</source>
        <translation>请输入用户密码以允许此操作</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Authenticate</source>
        <translation>认证</translation>
    </message>
    <message>
        <source>Password can not be empty</source>
        <translation>密码不能为空</translation>
    </message>
    <message>
        <source>Password authentication failed</source>
        <translation>密码认证失败</translation>
    </message>
</context>
<context>
    <name>PasswdAuthDialog</name>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
    <message>
        <source> (O)</source>
        <translation>(O)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source> (C)</source>
        <translation>(C)</translation>
    </message>
    <message>
        <source>umount is error</source>
        <translation>保护箱锁定失败</translation>
    </message>
    <message>
        <source>Password can not be empty</source>
        <translation>密码不能为空</translation>
    </message>
    <message>
        <source>Password is error</source>
        <translation>密码错误</translation>
    </message>
</context>
<context>
    <name>PasswdAuthMessagebox</name>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>The file safe %1 can not be read</source>
        <translation>无法读取文件保护箱 %1</translation>
    </message>
    <message>
        <source>Delete the file safe %1 permanently?</source>
        <translation>确定要永久删除文件保护箱 %1 吗？</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
    <message>
        <source> (O)</source>
        <translation>(O)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source> (C)</source>
        <translation>(C)</translation>
    </message>
    <message>
        <source>Password can not be empty</source>
        <translation>密码不能为空</translation>
    </message>
    <message>
        <source>umount is error</source>
        <translation>保护箱锁定失败</translation>
    </message>
    <message>
        <source>Wrong password</source>
        <translation>密码错误</translation>
    </message>
</context>
<context>
    <name>PasswordStrengthMeter</name>
    <message>
        <source>Low password strength</source>
        <translation>密码强度：低</translation>
    </message>
    <message>
        <source>Medium password strength</source>
        <translation>密码强度：中</translation>
    </message>
    <message>
        <source>High password strength</source>
        <translation>密码强度：高</translation>
    </message>
    <message>
        <source>Invaild password</source>
        <translation>密码无效</translation>
    </message>
    <message>
        <source>Invaild name</source>
        <translation>名称无效</translation>
    </message>
</context>
<context>
    <name>UmountBoxDialog</name>
    <message>
        <source>warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>After the file safe is locked, the content of the file in use may be lost. Please save it first!</source>
        <translation>锁定文件保护箱后，正在使用的文件内容可能会丢失，请先保存！</translation>
    </message>
    <message>
        <source>Enforce</source>
        <translation>强制锁定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>锁定</translation>
    </message>
    <message>
        <source>There are files in the file safe that are being occupied and need to be unlocked to lock</source>
        <translation>文件保护箱中有文件正被占用，解除占用后才能锁定</translation>
    </message>
    <message>
        <source>*Forced locking will cause file loss. Please save the file first!</source>
        <translation>*强制锁定会导致文件丢失，请先保存文件！</translation>
    </message>
    <message>
        <source>Files being occupied (%1)</source>
        <translation>被占用的文件（%1）</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
</context>
</TS>
